// The readers that long reports read their slices on: which commit they see beside the caller's
// transaction, when none are given, and that taking them leaves the write lock free.

#include "money/report_readers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/open.hpp"
#include "core/transaction.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using reports::Commit;
using reports::ReportReaders;

class ReportReadersTest : public testing::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    conn().execute_script("CREATE TABLE marks (id INTEGER PRIMARY KEY)");
  }

  void mark_from_another_connection() {
    db::Connection other = db::open_connection(db_path());
    other.execute("INSERT INTO marks DEFAULT VALUES");
  }

  // The marks each reader of the group sees.
  static std::vector<std::int64_t> seen(ReportReaders& group) {
    std::vector<std::int64_t> counts;
    for (std::size_t k = 0; k < group.size(); ++k) {
      counts.push_back(group.reader(k).query_int64("SELECT COUNT(*) FROM marks"));
    }
    return counts;
  }
};

TEST_F(ReportReadersTest, TheCallersCommitOnlyUnderAnUnchangedWriteLock) {
  conn().execute("INSERT INTO marks DEFAULT VALUES");
  // No transaction, and a read one: a commit could come between the caller's reads and theirs.
  EXPECT_FALSE(ReportReaders::take(conn(), 4, Commit::Callers));
  {
    db::ReadScope read(conn());
    conn().query_int64("SELECT COUNT(*) FROM marks");
    EXPECT_FALSE(ReportReaders::take(conn(), 4, Commit::Callers));
  }
  db::WriteScope scope(conn());
  {
    std::optional<ReportReaders> group = ReportReaders::take(conn(), 4, Commit::Callers);
    ASSERT_TRUE(group.has_value());
    EXPECT_EQ(group->size(), 4u);
    EXPECT_EQ(seen(*group), (std::vector<std::int64_t>(4, 1)));
  }
  // Once the transaction has changed something, no other connection sees what it sees.
  conn().execute("INSERT INTO marks DEFAULT VALUES");
  EXPECT_FALSE(ReportReaders::take(conn(), 4, Commit::Callers));
  EXPECT_FALSE(ReportReaders::take(conn(), 4, Commit::Latest));
}

TEST_F(ReportReadersTest, TheLatestCommitWhateverTheCallersTransactionBeganOn) {
  db::ReadScope read(conn());
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM marks"), 0);
  mark_from_another_connection();
  std::optional<ReportReaders> group = ReportReaders::take(conn(), 3, Commit::Latest);
  ASSERT_TRUE(group.has_value());
  EXPECT_EQ(seen(*group), (std::vector<std::int64_t>(3, 1)));
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM marks"), 0);

  // The readers keep the commit they began on for as long as the group lives, and the fence that
  // held the write lock while they began has let it go: another writer begins at once.
  db::Connection other = db::open_connection(db_path());
  other.execute_script("PRAGMA busy_timeout = 0");
  {
    db::WriteScope write(other);
    other.execute("INSERT INTO marks DEFAULT VALUES");
    write.commit();
  }
  EXPECT_EQ(seen(*group), (std::vector<std::int64_t>(3, 1)));
}

TEST_F(ReportReadersTest, NoneWhenTheyCannotBeHadAtOnce) {
  // A writer that holds the write lock: the fence does not wait for it to end.
  {
    db::Connection other = db::open_connection(db_path());
    db::WriteScope write(other);
    other.execute("INSERT INTO marks DEFAULT VALUES");
    EXPECT_FALSE(ReportReaders::take(conn(), 4, Commit::Latest));
  }
  // Fewer than two, and a database without a file.
  EXPECT_FALSE(ReportReaders::take(conn(), 1, Commit::Latest));
  db::Connection memory = db::Connection::open(":memory:");
  EXPECT_FALSE(ReportReaders::take(memory, 4, Commit::Latest));
  // The most a group holds is given when more are asked for, to two groups at once; while they
  // hold every reader, another gets none.
  std::optional<ReportReaders> first = ReportReaders::take(conn(), 100, Commit::Latest);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->size(), reports::kMaxReportReaders);
  std::optional<ReportReaders> second = ReportReaders::take(
      conn(), reports::kReportReaderCapacity - reports::kMaxReportReaders, Commit::Latest);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(first->size() + second->size(), reports::kReportReaderCapacity);
  EXPECT_FALSE(ReportReaders::take(conn(), 2, Commit::Latest));
}

TEST_F(ReportReadersTest, RunEachDoesEveryWorkAndThrowsTheFirstFailure) {
  std::optional<ReportReaders> group = ReportReaders::take(conn(), 5, Commit::Latest);
  ASSERT_TRUE(group.has_value());
  std::vector<std::atomic<int>> runs(group->size());
  group->run_each([&](std::size_t k, db::Connection& reader) {
    EXPECT_EQ(&reader, &group->reader(k));
    runs[k] += 1;
  });
  for (std::size_t k = 0; k < runs.size(); ++k) EXPECT_EQ(runs[k].load(), 1) << k;

  try {
    group->run_each([&](std::size_t k, db::Connection&) {
      runs[k] += 1;
      if (k == 2 || k == 4) throw std::runtime_error("slice " + std::to_string(k));
    });
    ADD_FAILURE() << "no failure came back";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "slice 2");
  }
  for (std::size_t k = 0; k < runs.size(); ++k) EXPECT_EQ(runs[k].load(), 2) << k;
}

}  // namespace
}  // namespace zelvorin
