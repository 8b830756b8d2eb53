#!/usr/bin/env python3
"""A model of a search's result pipeline, for checking the library's: the group's merge by
begin time and result limit, then the slicer, the filter and the sequencer of a search whose
objects are tracked or not. Reads cases from the file named by the first argument and writes
what each case's output queue receives.

Input, one directive a line ("-" stands for an empty name):
    case <tracked 0|1> <maximum results>
    decl <property name>              one per declaration, in name order
    enq <task> <begin> <end> <name>   a result of the task
    err <task> <text>                 an error item of the task
    leave <task>
Output per case: "case", then one line per item: "result <begin> <end> <name> <trigger time>",
"error <text>" or "end".
"""
import sys

MAX = 2**63 - 1


class Result:
    def __init__(self, begin, end, name, prop):
        self.begin, self.end, self.name, self.prop = begin, end, name, prop


class Error:
    def __init__(self, text):
        self.text = text
        self.begin = self.end = 0


class Final:
    def __init__(self, begin, end, name, trigger):
        self.begin, self.end, self.name, self.trigger = begin, end, name, trigger


class Slice:
    def __init__(self):
        self.begin = self.end = 0
        self.items = []  # (end, item), equal ends in insertion order

    def add(self, item):
        position = len(self.items)
        while position > 0 and self.items[position - 1][0] > item.end:
            position -= 1
        self.items.insert(position, (item.end, item))

    def name(self):
        text, seen = "", set()
        for _, item in self.items:
            if hasattr(item, "name") and item.name not in seen:
                seen.add(item.name)
                text = item.name if text == "" else text + ", " + item.name
        return text


def is_search(item):
    return isinstance(item, (Result, Slice, Final))


def search_name(item):
    return item.name() if isinstance(item, Slice) else item.name


class Slicer:
    def __init__(self):
        self.boundary = 0
        self.pending = []  # ((begin, end), item); None is the end marker

    def transform(self, items):
        out = []
        for item in items:
            if isinstance(item, Error):
                out.append(item)
                continue
            key = (MAX, MAX) if item is None else (item.begin, item.end)
            position = len(self.pending)
            while position > 0 and self.pending[position - 1][0] > key:
                position -= 1
            self.pending.insert(position, (key, item))
        if not self.pending:
            return out
        if self.boundary == 0:
            self.boundary = self.pending[0][0][0]
        while True:
            s = Slice()
            done = False
            for (begin, end), item in self.pending:
                if item is None:
                    if not s.items:
                        out.append(None)
                        return out
                    self.boundary = min(e for e, _ in s.items)
                    done = True
                    break
                if not s.items:
                    s.begin = max(self.boundary, begin)
                    s.add(item)
                elif begin > s.begin:
                    self.boundary = min(begin, min(e for e, _ in s.items))
                    done = True
                    break
                else:
                    s.add(item)
            if not done:
                return out
            s.end = self.boundary
            out.append(s)
            b = self.boundary
            self.pending = [(k, i) for k, i in self.pending
                            if not (k[1] < b or (k[1] == b and (k[0] < k[1] or s.begin == b)))]


class Filter:
    def __init__(self, names):
        self.required = set(names)

    def transform(self, items):
        out = []
        for item in items:
            if item is None or isinstance(item, Error):
                out.append(item)
            elif isinstance(item, Slice):
                shared, objects = set(), {}
                for _, r in item.items:
                    if is_search(r) and getattr(r, "prop", None) is not None:
                        name = search_name(r)
                        if name == "":
                            shared.add(r.prop)
                        else:
                            objects.setdefault(name, set()).add(r.prop)
                for name in objects:
                    objects[name] |= shared
                if shared:
                    objects[""] = set(shared)
                kept = {name for name, props in objects.items() if self.required <= props}
                item.items = [(e, r) for e, r in item.items if is_search(r) and search_name(r) in kept]
                if item.items:
                    out.append(item)
        return out


class UntrackedSequencer:
    def __init__(self):
        self.open = False
        self.begin = self.end = 0
        self.slices = []

    def finish(self):
        middle = self.slices[len(self.slices) // 2]
        self.open = False
        result = Final(self.begin, self.end, middle.name(), middle.begin)
        self.slices = []
        return result

    def transform(self, items):
        out = []
        for item in items:
            if isinstance(item, Error):
                out.append(item)
            elif item is None:
                if self.open:
                    out.append(self.finish())
                out.append(None)
            elif isinstance(item, Slice):
                if self.open and item.begin == self.end:
                    self.slices.append(item)
                    self.end = item.end
                    continue
                if self.open:
                    out.append(self.finish())
                self.begin, self.end, self.slices, self.open = item.begin, item.end, [item], True
        return out


def halve(value):
    # Truncated toward zero.
    return -(-value // 2) if value < 0 else value // 2


class TrackedSequencer:
    def __init__(self):
        self.pending, self.held = [], []
        self.open = False
        self.begin = self.end = 0
        self.object = ""

    def finish(self):
        self.open = False
        return Final(self.begin, self.end, self.object, halve(self.begin) + halve(self.end))

    def transform(self, items):
        out = []
        self.pending.extend(items)
        i = 0
        while i < len(self.pending):
            item = self.pending[i]
            if item is None:
                if self.open:
                    out.append(self.finish())
                if not self.held:
                    out.append(None)
                    self.pending = self.pending[i:]
                    return out
                self.pending = self.held + self.pending[i:]
                self.held, i = [], 0
                continue
            if isinstance(item, Error):
                out.append(item)
                del self.pending[i]
                continue
            if not isinstance(item, Slice):
                del self.pending[i]
                continue
            if not self.open:
                for _, r in item.items:
                    if is_search(r):
                        self.object, self.open = search_name(r), True
                        break
                self.begin = self.end = item.begin
                if not self.open:
                    del self.pending[i]
                    continue
            named = [(e, r) for e, r in item.items if is_search(r) and search_name(r) == self.object]
            if item.begin == self.end and named:
                item.items = [(e, r) for e, r in item.items if not (is_search(r) and search_name(r) == self.object)]
                self.end = item.end
                self.held.append(item)
                del self.pending[i]
                continue
            out.append(self.finish())
            self.pending = self.held + self.pending[i:]
            self.held, i = [], 0
        self.pending = []
        return out


class Group:
    def __init__(self, tracked, maximum, names):
        self.maximum, self.count = maximum, 0
        self.queues = {name: [] for name in sorted(names)}  # (time, item), by time
        self.chain = [Slicer(), Filter(names), TrackedSequencer() if tracked else UntrackedSequencer()]
        self.output = []

    def queue(self, task, time, item):
        q = self.queues[task]
        position = len(q)
        while position > 0 and q[position - 1][0] > time:
            position -= 1
        q.insert(position, (time, item))
        batch = []
        while all(self.queues.values()):
            best = None
            for name in sorted(self.queues):
                if best is None or self.queues[name][0][0] < self.queues[best][0][0]:
                    best = name
            time, item = self.queues[best][0]
            if item is None:
                batch.append(None)
                break
            del self.queues[best][0]
            batch.append(item)
        for stage in self.chain:
            batch = stage.transform(batch)
        for position, item in enumerate(batch):
            self.count += 1
            if self.count > self.maximum:
                batch = batch[:position] + [None]
                break
        self.output.extend(batch)


def describe(item):
    if item is None:
        return "end"
    if isinstance(item, Error):
        return "error " + item.text
    return "result %d %d %s %d" % (item.begin, item.end, item.name or "-", item.trigger)


def main():
    out, group, declarations, tracked, maximum = [], None, [], 0, 0

    def flush():
        if group is not None:
            out.append("case")
            out.extend(describe(item) for item in group.output)

    for line in open(sys.argv[1]):
        words = line.split()
        if not words:
            continue
        if words[0] == "case":
            flush()
            group, declarations = None, []
            tracked, maximum = words[1] == "1", int(words[2])
        elif words[0] == "decl":
            declarations.append(words[1])
        else:
            if group is None:
                group = Group(tracked, maximum, declarations)
            task = words[1]
            if words[0] == "enq":
                name = "" if words[4] == "-" else words[4]
                group.queue(task, int(words[2]), Result(int(words[2]), int(words[3]), name, task))
            elif words[0] == "err":
                group.queue(task, 0, Error(words[2]))
            else:
                group.queue(task, MAX, None)
    flush()
    print("\n".join(out))


main()
