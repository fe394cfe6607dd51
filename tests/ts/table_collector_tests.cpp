/*
 * Feeds SDT sections one at a time to ts::TableCollector and checks when they make up a whole
 * table. Add returns true only for the section that completes the set; complete and sections then
 * show what is held, until a section of another version or extension, or Reset, starts afresh.
 */
#include "ts/table_collector.h"

#include "tests/support/byte_diff.h"
#include "tests/support/ts_builder.h"

#include <gtest/gtest.h>

using namespace fixtures;

namespace {

Bytes Sdt(std::uint8_t version, std::uint8_t number, std::uint8_t last, std::uint16_t extension = 1,
          bool current = true)
{
    return MakeSection(0x42, extension, {0x00, 0x01, 0xFF, std::uint8_t(number), 0x00, 0x80, 0x00},
                       {.version = version, .number = number, .last = last, .current = current});
}

bool Add(ts::TableCollector& collector, const Bytes& section)
{
    return collector.Add(section.data(), section.size());
}

TEST(TableCollector, CompleteOnceAllSectionsOfOneVersionAreHeld)
{
    ts::TableCollector collector(0x42);
    // The steps share one collector, so their order matters. The section 1 of a next table is not
    // held, so the current one still completes the table. Once v1 has interrupted v2, section 0 of
    // v2 must come again before section 1 completes it. The last step needs one section, as its
    // last number is 0.
    struct Step {
        const char* name;
        Bytes section;
        bool completes;
    } steps[] = {
        {"v1 section 2 of 0..2", Sdt(1, 2, 2), false},
        {"another table_id", MakePat({{1, 0x100}}, {.version = 1}), false},
        {"v1 section 0", Sdt(1, 0, 2), false},
        {"v1 section 0 again", Sdt(1, 0, 2), false},
        {"v1 section 1 of a next table", Sdt(1, 1, 2, 1, false), false},
        {"v1 section 1", Sdt(1, 1, 2), true},
        {"v1 repeated", Sdt(1, 1, 2), false},
        {"v2 section 0 of 0..1 restarts", Sdt(2, 0, 1), false},
        {"v1 section 2 again restarts", Sdt(1, 2, 2), false},
        {"v2 section 0", Sdt(2, 0, 1), false},
        {"v2 section 1", Sdt(2, 1, 1), true},
        {"other table_id_extension", Sdt(2, 0, 0, 9), true},
    };
    for (const Step& step : steps)
        EXPECT_EQ(step.completes, Add(collector, step.section)) << step.name;
    ASSERT_TRUE(collector.complete());
    EXPECT_EQ(9, collector.tableIdExtension());
    ASSERT_EQ(1u, collector.sections().size());
}

TEST(TableCollector, SectionsComeInSectionNumberOrder)
{
    ts::TableCollector collector(0x42);
    Add(collector, Sdt(4, 1, 2));
    EXPECT_FALSE(collector.complete());
    // An incomplete set can be read too: the one section held so far.
    EXPECT_EQ(1u, collector.sections().size());
    Add(collector, Sdt(4, 2, 2));
    EXPECT_TRUE(Add(collector, Sdt(4, 0, 2)));
    auto sections = collector.sections();
    ASSERT_EQ(3u, sections.size());
    for (std::uint8_t i = 0; i < 3; ++i)
        EXPECT_TRUE(SameBytes("section " + std::to_string(i), Sdt(4, i, 2), sections[i]));
    EXPECT_EQ(4, collector.version());
    collector.Reset();
    EXPECT_FALSE(collector.complete());
    EXPECT_TRUE(collector.sections().empty());
}

}  // namespace
