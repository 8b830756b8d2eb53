/*
 * Checks the settings table against README.md and the reading functions against variables set for
 * the purpose. ReadmeSettings cuts the README's rows into cells; the first test erases each row it
 * has matched, so whatever remains is documented but not in the table. The other tests set
 * variables through CmScopedEnvironmentVariable and treat unset and empty as different cases.
 */
#include "Platform/Settings/Settings.h"

#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <vector>

using namespace NmPlatform;
using NmTestSupport::CmScopedEnvironmentVariable;

namespace
{
struct SmRow
{
    std::string meaning;
    std::string defaultText;
};

// Makes " `TZ` " into "TZ". A cell of spaces alone becomes empty, since substr would throw on
// npos.
std::string Cell(std::string text)
{
    std::erase(text, '`');
    const size_t first = text.find_first_not_of(' ');
    const size_t last = text.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The rows of the README's settings table, by variable name; a name listed twice is kept twice.
std::multimap<std::string, SmRow> ReadmeSettings()
{
    // A file that cannot be opened yields no rows, which the first test reports as a missing
    // table.
    std::ifstream readme(NmTestSupport::SourceDirectory() / "README.md");
    std::multimap<std::string, SmRow> rows;
    std::string line;
    bool inSection = false;
    while (std::getline(readme, line))
    {
        // Any second-level heading opens or closes the section; a "### " heading does not match
        // and leaves it as it is.
        if (line.starts_with("## "))
            inSection = line == "## Settings";
        else if (inSection && line.starts_with("| `"))
        {
            std::vector<std::string> cells;
            // Starts behind the leading bar and ends at the last one, so "| `TZ` | zone | UTC |"
            // gives three cells. A bar inside a cell would split it and fail the count below.
            for (size_t start = 1, bar = 0; (bar = line.find('|', start)) != std::string::npos; start = bar + 1)
                cells.push_back(Cell(line.substr(start, bar - start)));
            EXPECT_EQ(3u, cells.size()) << line;
            if (cells.size() == 3)
                rows.emplace(cells[0], SmRow{cells[1], cells[2]});
        }
    }
    return rows;
}
} // namespace

TEST(Settings, ReadmeListsExactlyTheSettingsTable)
{
    std::multimap<std::string, SmRow> readme = ReadmeSettings();
    ASSERT_FALSE(readme.empty()) << "no settings table in README.md";
    for (const SmSettingDescription& setting : GetSettingDescriptions())
    {
        const auto row = readme.find(setting.name);
        // This has to be an ASSERT, because the row is dereferenced below.
        ASSERT_NE(readme.end(), row) << setting.name << " is missing from README.md";
        EXPECT_EQ(1u, readme.count(setting.name)) << setting.name;
        EXPECT_EQ(setting.meaning, row->second.meaning) << setting.name;
        EXPECT_EQ(setting.defaultText, row->second.defaultText) << setting.name;
        // Erases every row of that name, so a duplicate is reported once, by the count above, and
        // not again as a leftover.
        readme.erase(setting.name);
    }
    for (const auto& [name, row] : readme)
        ADD_FAILURE() << name << " is in README.md but read nowhere";
}

TEST(Settings, EachSettingReadsItsOwnVariableAndTellsUnsetFromEmpty)
{
    // All variables are set before the first read, each to a text made from its own name, and stay
    // set until the test ends. A setting that read another's variable would return the wrong name.
    std::vector<std::unique_ptr<CmScopedEnvironmentVariable>> scopes;
    for (const SmSettingDescription& setting : GetSettingDescriptions())
        scopes.push_back(std::make_unique<CmScopedEnvironmentVariable>(setting.name, std::string("v-") + setting.name));
    for (const SmSettingDescription& setting : GetSettingDescriptions())
        EXPECT_EQ(std::string("v-") + setting.name, GetSetting(setting.setting)) << setting.name;

    // Read on each call: a change is seen at once.
    CmScopedEnvironmentVariable variable("QM_TRUSTED_CA_FILE", std::nullopt);
    for (const std::optional<std::string>& value :
         {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("/a file")})
    {
        variable.Set(value);
        // Comparing optionals keeps nullopt and "" apart, which comparing plain strings could not
        // do.
        EXPECT_EQ(value, GetSetting(EmSetting::TrustedCaFile)) << value.value_or("(unset)");
    }
}

TEST(Settings, EqualsComparesWithTheTextNowAndTellsUnsetFromEmpty)
{
    CmScopedEnvironmentVariable variable("TZ", std::nullopt);
    using Text = std::optional<std::string>;
    // The "UT" and "UTC" pairs, in both directions, would expose a comparison that stops at the
    // shorter text.
    const struct
    {
        Text now;
        Text compared;
        bool equal;
    } cases[] = {
        {Text(), Text(), true},           {Text(), Text(""), false},        {Text(""), Text(), false},
        {Text(""), Text(""), true},       {Text("UTC"), Text("UTC"), true}, {Text("UTC"), Text("UT"), false},
        {Text("UT"), Text("UTC"), false}, {Text("UTC"), Text(), false},
    };
    for (const auto& c : cases)
    {
        variable.Set(c.now);
        EXPECT_EQ(c.equal, SettingEquals(EmSetting::TimeZone, c.compared))
            << c.now.value_or("(unset)") << " / " << c.compared.value_or("(unset)");
    }
}
