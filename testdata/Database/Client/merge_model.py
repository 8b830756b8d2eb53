"""The merged timeline of two tables of sequences and media records, built from the rules alone.

The first table's sequences, trimmed to their media, win; the second table fills the gaps. The
hand-over is at the begin of the later table's media record that reaches past the other's end;
the giving table ends at the end of its last sub-record before that point. A stretch of the
first table lying strictly inside one media record of the second is skipped.

Usage: merge_model.py OUTPUT FIRST LAST. Writes to OUTPUT the pairs of tables generated from
the seeds FIRST to LAST (and, when FIRST is 1, the seeds kept below) and the merged media and
sequence timelines they must give, with the number of sub-records each merged media record keeps.
"""
import random
import sys

# Seeds beyond the usual range that once disagreed, kept as fixed cases.
KEPT = [350, 361, 478, 525, 610]


def make_table(rng, start):
    """Sequences with media records inside them; sub-records tile a record."""
    sequences, media = [], []
    t = start
    for _ in range(rng.randint(0, 4)):
        t += rng.choice([0, 10, 30, 70])
        begin = t
        records = []
        t += rng.choice([0, 0, 10])
        for _ in range(rng.randint(1, 4)):
            length = rng.choice([0, 20, 40, 60])
            count = 0 if length == 0 else rng.randint(0, min(20, length // 2))
            bounds = sorted(rng.sample(range(t + 1, t + length), count - 1)) if count > 1 else []
            edges = [t] + bounds + [t + length]
            subs = list(zip(edges[:-1], edges[1:])) if count else []
            records.append((t, t + length, subs))
            # Records of one table never share a begin: a cursor finds records by time.
            t += length + rng.choice([0, 0, 10]) + (1 if length == 0 else 0)
        end = t + rng.choice([0, 10])
        sequences.append((begin, end))
        media.extend(records)
        t = end + 1
    return sequences, media


def trimmed(sequences, media):
    """Each sequence from its first media record's begin to its last one's end; none: dropped."""
    out = []
    for begin, end in sequences:
        inside = [m for m in media if begin <= m[0] and m[1] <= end]
        if inside:
            out.append((min(m[0] for m in inside), max(m[1] for m in inside), inside))
    return out


def cut(record, time):
    """Where a record is cut before `time`: the end of its last sub-record ending by then."""
    begin, end, subs = record
    if time > end:
        return end
    if not subs:
        return time
    done = [s for s in subs if s[1] <= time]
    return done[-1][1] if done else time


def merge(first, second):
    a = trimmed(*first)
    b = trimmed(*second)
    b_media = [m for s in b for m in s[2]]
    # Stretches of the first table inside one record of the second are skipped.
    a = [s for s in a if not any(m[0] < s[0] and s[1] < m[1] for m in b_media)]
    media = []
    kept = []
    for s_begin, s_end, records in a:
        shown = [(r[0], r[1], "a", r[2]) for r in records]
        over = [m for m in b_media if s_begin <= m[0] <= s_end and m[1] > s_end]
        if over:
            # The record taking over holds the instant it begins at: the first table keeps only
            # its records that begin before it, the last of them cut there.
            hand_over = over[0][0]
            shown = [m for m in shown if m[0] < hand_over]
            if shown:
                last = shown[-1]
                shown[-1] = (last[0], min(last[1], cut((last[0], last[1], last[3]), hand_over)), "a", last[3])
        if shown:
            media.extend(shown)
            kept.append((s_begin, max(m[1] for m in shown), s_end))
    def shown(r):
        """A record of the second table as the merged view shows it, or None where hidden."""
        begin, end = r[0], r[1]
        for k_begin, k_end, k_orig in kept:
            if k_begin <= begin <= k_orig and end <= k_orig:
                return None
            if begin < k_begin <= end:
                end = min(end, cut(r, k_begin))
        return begin, end

    sequences = [(k[0], k[1]) for k in kept]
    for s_begin, s_end, records in b:
        piece = []
        for r in records:
            part = shown(r)
            # A stretch of the first table shown between two records splits the sequence.
            if piece and part is not None and any(piece[-1][1] <= k[0] and k[1] <= part[0] for k in kept):
                sequences.append((piece[0][0], piece[-1][1]))
                piece = []
            if part is not None:
                media.append(part + ("b", r[2]))
                piece.append(part)
            if piece and (part is None or part[1] < r[1]):
                sequences.append((piece[0][0], piece[-1][1]))
                piece = []
        if piece:
            sequences.append((piece[0][0], piece[-1][1]))
    media.sort()
    sequences.sort()
    # A record cut short keeps the sub-records that end by its new end; cut inside its first
    # sub-record it keeps them all, a sub-record being the least that can be played.
    counts = [len([sub for sub in m[3] if sub[1] <= m[1]]) or len(m[3]) for m in media]
    return [(m[0], m[1]) for m in media], sequences, counts


def main():
    output, first, last = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    lines = []
    for seed in list(range(first, last + 1)) + (KEPT if first == 1 else []):
        rng = random.Random(seed)
        first = make_table(rng, 0)
        second = make_table(rng, rng.choice([0, 5, 20]))
        media, sequences, counts = merge(first, second)
        # A cursor finds merged records by time: no two may begin together.
        if len({m[0] for m in media}) < len(media) or len({q[0] for q in sequences}) < len(sequences):
            raise SystemExit("seed %d: two merged records begin together" % seed)
        lines.append("case %d" % seed)
        for index, (table_sequences, table_media) in enumerate((first, second)):
            for begin, end in table_sequences:
                lines.append("sequence %d %d %d" % (index, begin, end))
            for begin, end, subs in table_media:
                lines.append("media %d %d %d %s" % (index, begin, end, " ".join("%d %d" % s for s in subs)))
        lines.append("merged-media " + " ".join("%d %d" % m for m in media))
        lines.append("merged-sequences " + " ".join("%d %d" % s for s in sequences))
        lines.append("merged-sub-records " + " ".join("%d" % c for c in counts))
    with open(output, "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
