// The storage a chat's list and layout grow in: what was handed out stays where it is and
// reads back unchanged however much follows, runs never straddle pages, and a run larger
// than any page still comes back whole.

#include "model/paged_storage.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace dovrin::model;

namespace {

std::vector<char> run(std::size_t length, char seed)
{
    std::vector<char> out(length);
    for (std::size_t i = 0; i < length; ++i)
        out[i] = char(seed + i % 23);
    return out;
}

struct ArenaCase {
    const char* what;
    std::vector<std::size_t> lengths;  // runs appended in order
};

class PagedArenaRuns : public ::testing::TestWithParam<ArenaCase> {};

TEST_P(PagedArenaRuns, ReadBackWholeAndInPlaceAfterEverythingThatFollows)
{
    PagedArena<char> arena;
    struct Kept {
        std::uint32_t offset;
        std::vector<char> bytes;
        const char* where;
    };
    std::vector<Kept> kept;
    std::uint32_t expectedEnd = 0;
    char seed = 'a';
    for (std::size_t length : GetParam().lengths) {
        const auto bytes = run(length, seed++);
        const std::uint32_t offset = arena.append(bytes);
        EXPECT_EQ(offset, expectedEnd) << "offsets run on without gaps";
        expectedEnd += std::uint32_t(length);
        kept.push_back({offset, bytes, length ? arena.at(offset) : nullptr});
    }
    EXPECT_EQ(arena.size(), expectedEnd);
    for (const Kept& k : kept) {
        const auto view = arena.view(k.offset, std::uint32_t(k.bytes.size()));
        ASSERT_EQ(view.size(), k.bytes.size());
        EXPECT_EQ(std::string(view.begin(), view.end()), std::string(k.bytes.begin(), k.bytes.end()));
        if (!k.bytes.empty()) {
            EXPECT_EQ(view.data(), k.where) << "a run never moves";
        }
    }
    // A reader that keeps the page of its last run finds the same runs, in order and
    // backwards, where runs of one page end and the next page's begin.
    PagedArena<char>::Reader forward(arena), backward(arena);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        for (auto [reader, k] : {std::pair{&forward, &kept[i]}, std::pair{&backward, &kept[kept.size() - 1 - i]}}) {
            const auto view = reader->view(k->offset, std::uint32_t(k->bytes.size()));
            ASSERT_EQ(view.size(), k->bytes.size());
            if (!k->bytes.empty()) {
                EXPECT_EQ(view.data(), k->where);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, PagedArenaRuns,
    ::testing::Values(
        ArenaCase{"fills the first page exactly, then one more", {PagedArena<char>::firstPage, 1}},
        ArenaCase{"a run that does not fit the rest of a page starts the next", {1000, 100, 30, 2000}},
        ArenaCase{"empty runs in between", {0, 5, 0, 0, 7}},
        ArenaCase{"a run larger than the largest page", {10, PagedArena<char>::largestPage + 3, 10}},
        ArenaCase{"many small runs over many pages", std::vector<std::size_t>(20000, 97)},
        ArenaCase{"runs over several full pages, each made ready ahead", std::vector<std::size_t>(50, 99'991)}),
    [](const auto& info) {
        std::string name;
        for (const char* c = info.param.what; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST(PagedArena, ALentRunStaysWhereItIsAndIsHeldUntilTheArenaLetsGo)
{
    auto owner = std::make_shared<std::vector<char>>(5000, 'l');
    PagedArena<char> arena;
    const std::vector<char> before(300, 'b'), after(2000, 'a');
    const auto b = arena.append(before);
    const std::size_t ownBytes = arena.capacityBytes();
    const auto lent = arena.append(PagedArena<char>::Block(std::span<const char>(*owner), owner));
    EXPECT_LT(arena.capacityBytes(), ownBytes + 5000) << "a lent run is its owner's memory";
    const auto a = arena.append(after);
    EXPECT_EQ(owner.use_count(), 2);
    EXPECT_EQ(arena.view(lent, 5000).data(), owner->data()) << "not copied";
    EXPECT_EQ(arena.view(b, 300)[299], 'b');
    EXPECT_EQ(arena.view(a, 2000)[0], 'a') << "nothing after it is written into it";
    EXPECT_EQ(arena.size(), 7300u);
    arena.clear();
    EXPECT_EQ(owner.use_count(), 1);
}

TEST(PagedArena, ABlockTakenOverKeepsItsRunsInPlaceAndPagesAfterItGrowOnFromTheOnesBefore)
{
    PagedArena<char> arena;
    const std::vector<char> before(300, 'b'), after(2000, 'a');
    const auto b = arena.append(before);
    const std::size_t ownBytes = arena.capacityBytes();
    // Written with room to spare, as a worker writes texts one behind the other.
    auto storage = paged_detail::allocate<char>(8000);
    const char* written = storage.get();
    for (int i = 0; i < 5000; ++i)
        storage[std::size_t(i)] = char('k' + i % 7);
    const auto taken = arena.adopt(PagedArena<char>::Block(std::move(storage), 5000));
    EXPECT_EQ(taken, 300u);
    const auto a = arena.append(after);
    EXPECT_EQ(a, 5300u) << "nothing after it is written into its spare room";
    EXPECT_EQ(arena.view(taken, 5000).data(), written) << "not copied";
    EXPECT_EQ(arena.view(taken + 4999, 1)[0], char('k' + 4999 % 7));
    EXPECT_EQ(arena.view(b, 300)[299], 'b');
    EXPECT_EQ(arena.view(a, 2000)[1999], 'a');
    // The page after it is the next of the arena's own sizes, not one sized by the block
    // (a few hundred bytes more are the table of pages).
    EXPECT_LE(arena.capacityBytes(), ownBytes + 5000 + 2 * PagedArena<char>::firstPage + 512);
    EXPECT_EQ(arena.size(), 7300u);
}

TEST(PagedVector, GrowsShrinksAndGrowsAgainKeepingItsElements)
{
    PagedVector<std::uint32_t, 4> v;  // pages of 16
    for (std::uint32_t i = 0; i < 100; ++i)
        v.push_back(i * 3);
    const std::uint32_t* fifth = &v[5];
    ASSERT_EQ(v.size(), 100u);
    EXPECT_EQ(v.back(), 297u);
    v.resize(10);
    EXPECT_EQ(v.size(), 10u);
    v.resize(40, 7);
    EXPECT_EQ(v[9], 27u);
    EXPECT_EQ(v[10], 7u);
    EXPECT_EQ(v[39], 7u);
    EXPECT_EQ(&v[5], fifth) << "elements never move";
    std::uint32_t sum = 0;
    for (std::uint32_t x : v)
        sum += x;
    EXPECT_EQ(sum, 3u * (9 * 10 / 2) + 30u * 7u);
    v.release();
    EXPECT_TRUE(v.empty());
    v.push_back(1);
    EXPECT_EQ(v.front(), 1u);
}

} // namespace
