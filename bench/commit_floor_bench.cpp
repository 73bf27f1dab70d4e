// The disk's floor for one durable write, measured on a database file in a given folder: one
// "BEGIN IMMEDIATE", one small insert, "COMMIT", on a connection opened as the program opens its
// own. Other benchmarks run it beside the program to compare a write's cost with the floor of the
// same disk in the same run.
//
//   commit_floor_bench [folder] [commits] [--samples]
//
// Prints "commit floor median_us=<m> p99_us=<p> commits=<n>", and with --samples a second line
// "commit floor samples_us=<a>,<b>,..." of every timed commit in order, for a caller that measures
// the floor a few times during its own run and takes the median of them all. The file is made fresh
// in the folder (default: a new temporary folder) and removed afterwards. Without a folder the
// median is also printed as a figure.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/connection.hpp"
#include "core/open.hpp"
#include "core/transaction.hpp"
#include "figure.hpp"
#include "history_seed.hpp"

using namespace zelvorin;

namespace {

constexpr int kWarmUpCommits = 50;
constexpr int kDefaultCommits = 1000;
constexpr const char* kFileName = "commit-floor.db";

void remove_database(const std::filesystem::path& file) {
  std::error_code ignored;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    std::filesystem::remove(file.string() + suffix, ignored);
  }
}

double percentile(const std::vector<double>& sorted, double share) {
  const auto index = static_cast<std::size_t>(share * static_cast<double>(sorted.size() - 1));
  return sorted[index];
}

}  // namespace

int main(int argc, char** argv) {
  const bool own_folder = argc < 2;
  const std::filesystem::path folder = own_folder ? bench::bench_folder() : argv[1];
  const int commits = argc >= 3 ? std::atoi(argv[2]) : kDefaultCommits;
  const bool print_samples = argc >= 4 && std::string(argv[3]) == "--samples";
  if (commits < 1 || (argc >= 4 && !print_samples)) {
    std::fprintf(stderr, "usage: commit_floor_bench [folder] [commits] [--samples]\n");
    return 2;
  }
  const std::filesystem::path file = folder / kFileName;
  remove_database(file);
  try {
    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(commits));
    {
      db::Connection connection = db::open_connection(file);
      connection.execute_script("CREATE TABLE IF NOT EXISTS floor_probe (v INTEGER)");
      for (int i = 0; i < kWarmUpCommits + commits; ++i) {
        const auto start = std::chrono::steady_clock::now();
        db::WriteScope scope(connection);
        connection.execute("INSERT INTO floor_probe (v) VALUES (?1)", i);
        scope.commit();
        const auto stop = std::chrono::steady_clock::now();
        if (i >= kWarmUpCommits) {
          samples.push_back(std::chrono::duration<double, std::micro>(stop - start).count());
        }
      }
    }
    remove_database(file);
    if (print_samples) {
      std::string line = "commit floor samples_us=";
      for (std::size_t i = 0; i < samples.size(); ++i) {
        if (i > 0) line += ',';
        char number[32];
        std::snprintf(number, sizeof number, "%.1f", samples[i]);
        line += number;
      }
      std::printf("%s\n", line.c_str());
    }
    std::sort(samples.begin(), samples.end());
    const double median = percentile(samples, 0.5);
    std::printf("commit floor median_us=%.1f p99_us=%.1f commits=%d\n", median,
                percentile(samples, 0.99), commits);
    if (own_folder) bench::print_figure("commit floor median, temporary folder", median, "us");
  } catch (const std::exception& failure) {
    remove_database(file);
    std::fprintf(stderr, "commit_floor_bench: %s\n", failure.what());
    return 1;
  }
  return 0;
}
