// The profile file itself: a save replaces Kestrelon's section and keeps every other byte, of a
// file of any size, through a symbolic link, and clears what killed saves left behind.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "settings/profile_file.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
    // Binary mode keeps CR LF as it is, which the byte-for-byte comparisons rely on. A missing
    // file reads as an empty text, so a test that cares about existence has to check it
    // separately.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteAll(const fs::path& path, const std::string& text) {
    // The stream is a temporary that closes at the end of this statement, so the text is in the
    // file before the caller goes on.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Each test works in a fresh directory, so whatever stands beside ks.ini was put there by the test
// or by the save it checks.
class ProfileFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/ks-profile-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        profile = (dir / "ks.ini").string();
    }
    void TearDown() override {
        // The overload with an error code does not throw, so trouble in cleaning up cannot hide
        // the result of the test.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    // Names in the directory other than the profile.
    std::string Others(const fs::path& where) {
        // An empty result means that a save left no temporary behind. Directory order is
        // unspecified, so exact comparisons suit at most one name.
        std::string names;
        for (const auto& entry : fs::directory_iterator(where))
            if (entry.path().filename() != "ks.ini")
                names += entry.path().filename().string() + " ";
        return names;
    }
    fs::path dir;
    std::string profile;
};

const ProfileItems kItems = {{"Sieve", "500"}, {"LogFileName", "/tmp/a.log"}};
// This is the exact text a save writes for kItems: the items in their given order, each line
// ending in LF whatever the rest of the file uses.
const std::string kOurs = "[Kestrelon]\nSieve=500\nLogFileName=/tmp/a.log\n";

TEST_F(ProfileFile, ASaveReplacesOnlyItsSectionAndKeepsEveryOtherByte) {
    // The new section takes the place of the first old one, and further copies of it are dropped.
    // A blank line is put between it and a following section unless one is there already. If the
    // section is missing, it is added at the end after a blank line, with the last line ended
    // first where necessary.
    struct Row {
        const char* name;
        // Blanks around the brackets still make the heading ours, but blanks inside them belong to
        // the name, so "[ Kestrelon]" is another section. With CR LF around it, our section
        // changes to LF while its neighbours keep their own line ends.
        std::string before, after;
    } rows[] = {
        {"no file", "", kOurs},
        {"ours only", "[Kestrelon]\nSieve=1\n", kOurs},
        {"ours first", "[Kestrelon]\nSieve=1\n\n[B]\nb=2\n", kOurs + "\n[B]\nb=2\n"},
        {"ours last", "; note\n[A]\na=1\r\n\r\n[Kestrelon]\nSieve=1\n", "; note\n[A]\na=1\r\n\r\n" + kOurs},
        {"ours between, CR LF around", "[A]\r\na = 1\r\n\r\n[Kestrelon]\r\nSieve=1\r\n[B]\r\nb\r\n",
         "[A]\r\na = 1\r\n\r\n" + kOurs + "\n[B]\r\nb\r\n"},
        {"ours twice", "[Kestrelon]\nSieve=1\n[A]\na=1\n[Kestrelon]\nSieve=2\n[B]\nb=2",
         kOurs + "\n[A]\na=1\n[B]\nb=2"},
        {"ours missing", "[A]\na=1\n", "[A]\na=1\n\n" + kOurs},
        {"ours missing, no last line end", "[A]\na=1", "[A]\na=1\n\n" + kOurs},
        {"a look-alike section", "[Kestrelon2]\nx=1\n[ Kestrelon]\n",
         "[Kestrelon2]\nx=1\n[ Kestrelon]\n\n" + kOurs},
        // Any line that starts with '[' after blanks heads another section, whatever follows.
        {"a heading with a blank after it", "[Kestrelon]\nSieve=1\n[Foreign] \nf=1\n",
         kOurs + "\n[Foreign] \nf=1\n"},
        {"an indented heading", "[Kestrelon]\nSieve=1\n  [Indented]\ni=2\n", kOurs + "\n  [Indented]\ni=2\n"},
        {"a heading with a tab after it", "[Kestrelon]\nSieve=1\n[Tabbed]\t\r\nt=3\r\n",
         kOurs + "\n[Tabbed]\t\r\nt=3\r\n"},
        {"a heading with words after it", "[Kestrelon]\nSieve=1\n[Note] old\nn=4\n[Open\no=5\n",
         kOurs + "\n[Note] old\nn=4\n[Open\no=5\n"},
        {"ours with blanks around its heading", "[A]\na=1\n \t[Kestrelon] \nSieve=1\n[B]\nb=2\n",
         "[A]\na=1\n" + kOurs + "\n[B]\nb=2\n"},
    };
    for (const Row& row : rows) {
        fs::remove(profile);
        // The first row leaves the file absent, not empty, so the save has to create it.
        if (std::string(row.name) != "no file")
            WriteAll(profile, row.before);
        ASSERT_TRUE(WriteProfileSection(profile, "Kestrelon", kItems)) << row.name;
        EXPECT_EQ(ReadAll(profile), row.after) << row.name;
        ProfileItems items;
        ASSERT_TRUE(ReadProfileSection(profile, "Kestrelon", &items)) << row.name;
        EXPECT_EQ(items, kItems) << row.name << ": another section's keys read as ours";
        // A second save changes nothing: no blank lines pile up, nothing moves.
        ASSERT_TRUE(WriteProfileSection(profile, "Kestrelon", kItems)) << row.name;
        EXPECT_EQ(ReadAll(profile), row.after) << row.name << ", saved twice";
        EXPECT_EQ(Others(dir), "") << row.name;
    }
}

TEST_F(ProfileFile, AProfileOfSeveralMegabytesKeepsItsOtherSectionsWhole) {
    std::string big = "[Big]\n";
    // The letter changes from line to line, so a block that is lost, repeated or moved alters the
    // text instead of going unnoticed.
    for (int i = 0; big.size() < 3 * 1024 * 1024; ++i)
        big += "key" + std::to_string(i) + "=" + std::string(100, 'a' + i % 26) + "\n";
    std::string tail = "\n[After]\r\nlast=line without an end";
    WriteAll(profile, "[Before]\nx=1\n\n" + big + "[Kestrelon]\nSieve=7\n" + tail);
    ASSERT_TRUE(WriteProfileSection(profile, "Kestrelon", kItems));
    // The tail begins with the blank line that already separated the sections. The result has that
    // one blank line and no second, and the last line still lacks its end.
    EXPECT_EQ(ReadAll(profile), "[Before]\nx=1\n\n" + big + kOurs + "\n" + tail.substr(1));
    // And the section is read back from past the first megabyte.
    ProfileItems items;
    ASSERT_TRUE(ReadProfileSection(profile, "Kestrelon", &items));
    EXPECT_EQ(items, kItems);
}

TEST_F(ProfileFile, ASaveThroughASymbolicLinkReplacesItsTargetAndKeepsTheLink) {
    fs::create_directories(dir / "real" / "deeper");
    fs::path target = dir / "real" / "deeper" / "settings.ini";
    WriteAll(target, "[Other]\nkeep=this\n");
    // These permissions differ from what a new file usually gets, so a replacement that does not
    // take over the old file's mode is caught below.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // ks.ini -> link.ini -> real/deeper/settings.ini, the second one relative to its own place.
    fs::create_symlink("real/link.ini", profile);
    // Resolved against the directory of ks.ini, this link would lead to deeper/settings.ini there,
    // which does not exist. Each link in the chain has to be read from its own directory.
    fs::create_symlink("deeper/settings.ini", dir / "real" / "link.ini");
    ASSERT_TRUE(WriteProfileSection(profile, "Kestrelon", kItems));
    EXPECT_TRUE(fs::is_symlink(profile));
    EXPECT_EQ(fs::read_symlink(profile), "real/link.ini");
    EXPECT_TRUE(fs::is_symlink(dir / "real" / "link.ini"));
    EXPECT_EQ(ReadAll(target), "[Other]\nkeep=this\n\n" + kOurs);
    EXPECT_EQ(fs::status(target).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Only the target itself may remain here, so no temporary of the save is left beside it.
    EXPECT_EQ(Others(dir / "real" / "deeper"), "settings.ini ");
    // A link whose target does not exist yet gets it created.
    fs::remove(profile);
    // The link dangles at this point. The save must create the file it names, not put a regular
    // file in the link's place.
    fs::create_symlink("fresh.ini", profile);
    ASSERT_TRUE(WriteProfileSection(profile, "Kestrelon", kItems));
    EXPECT_TRUE(fs::is_symlink(profile));
    EXPECT_EQ(ReadAll(dir / "fresh.ini"), kOurs);
    // A loop of links is no profile to save into.
    fs::remove(profile);
    // The profile now points to itself. The save must report failure and leave the link alone,
    // since there is no file at the end of it to replace.
    fs::create_symlink("ks.ini", profile);
    EXPECT_FALSE(WriteProfileSection(profile, "Kestrelon", kItems));
    EXPECT_TRUE(fs::is_symlink(profile));
}

TEST_F(ProfileFile, ASaveRemovesTheTemporariesThatKilledSavesLeftAndNoOthers) {
    WriteAll(profile, "[Kestrelon]\nSieve=1\n");
    // Ten minutes stands for a temporary whose writer is long gone, in contrast to the row whose
    // file has just been made.
    auto old = fs::file_time_type::clock::now() - std::chrono::minutes(10);
    struct Row {
        const char* name;
        // A temporary is removed only if its name is ks.ini.tmp plus exactly six digits, it is
        // old, and nobody holds its lock. The rows that stay each miss at least one of these.
        bool old, locked, removed;
    } rows[] = {
        {"ks.ini.tmp000017", true, false, true},   // its writer was killed long ago
        {"ks.ini.tmp123456", true, false, true},   //
        {"ks.ini.tmp654321", true, true, false},   // its writer still holds it
        {"ks.ini.tmp777777", false, false, false}, // just made: its writer may not hold it yet
        {"ks.ini.tmp12345", true, false, false},   // not a name of ours
        {"ks.ini.tmp1234567", true, false, false},   {"ks.ini.tmpabcdef", true, false, false},
        {"other.ini.tmp123456", true, false, false},
    };
    int held = -1;
    for (const Row& row : rows) {
        fs::path path = dir / row.name;
        // The content goes in before the time is set back, because writing would make the file new
        // again.
        WriteAll(path, "partial");
        if (row.old)
            fs::last_write_time(path, old);
        if (row.locked) {
            // A flock belongs to the open file and not to the process, so another open of the same
            // file in this process meets the lock just as a different process would. The
            // descriptor must stay open until the save is done. One variable is enough because a
            // single row is locked.
            held = open(path.c_str(), O_RDONLY);
            ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
        }
    }
    // A link of the temporaries' name is never followed nor removed.
    fs::create_symlink("victim", dir / "ks.ini.tmp999999");
    WriteAll(dir / "victim", "keep");
    // One ordinary save does all the clearing, and it must still write its own section correctly,
    // as the last comparison checks.
    ASSERT_TRUE(WriteProfileSection(profile, "Kestrelon", kItems));
    for (const Row& row : rows)
        EXPECT_EQ(fs::exists(dir / row.name), !row.removed) << row.name;
    EXPECT_TRUE(fs::is_symlink(dir / "ks.ini.tmp999999"));
    EXPECT_EQ(ReadAll(dir / "victim"), "keep");
    EXPECT_EQ(ReadAll(profile), kOurs);
    close(held);
}

} // namespace
