// The CSV import and export of the whole inventory (100,000 items, 200,000
// ports, 50,000 connections and the lists they name): time and rows per
// second of each, through the same calls as corvaned -i and -e, the fastest
// and the median of RUNS runs; and beside them the floor of each job, the
// same bytes only read, written and synced.
//
// bench_csv_jobs --write-set FILE writes the set to import and stops: the
// same rows, for measuring another program beside this one.
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/state.h"
#include "csv/csv.h"
#include "csv/save_set.h"
#include "server/jobs.h"
#include "store/read_file.h"
#include "store/safe_write.h"
#include "temp_folder.h"
#include "words.h"

namespace {

using Clock = std::chrono::steady_clock;
using model::TableId;

constexpr std::size_t ITEMS = 100000;
constexpr std::size_t PORTS = 200000;
constexpr std::size_t CONNECTIONS = 50000;
constexpr std::size_t RUNS = 5;

// Pads to six digits: 42 gives "AT-000042". The min keeps the unsigned subtraction from wrapping
// when a number is longer.
std::string tag(std::size_t i) {
  std::string n = std::to_string(i);
  return "AT-" + std::string(6 - std::min<std::size_t>(6, n.size()), '0') + n;
}

// The set as a person might hand it over: every table in a file of its own.
void write_set(const std::string& main) {
  // An empty suffix stands for the main file. Each stream lives in a block below, so it is flushed
  // and closed before the import reads it.
  auto file = [&](std::string_view suffix) {
    return std::ofstream(csv::table_file_path(main, suffix), std::ios::binary);
  };
  {
    auto out = file("");
    out << "Serial Number,Component Type,Asset Tag,Manufacturer,Model,Notes,Hostname,"
           "Purchase Date,PO,Status,Site,Room,Location,Position (U),Height (U),CPU,Memory,"
           "Project\n";
    for (std::size_t i = 0; i < ITEMS; ++i) {
      std::size_t t = i % 6;
      // The sum passes 32 bits for late items and relies on a 64-bit i; item 1 gets SN4000007919.
      // Every fourth note holds a comma and doubled quotes, so the quoted path of the reader is
      // exercised. Item 12 is dated 2023-04-12.
      out << "SN" << 4000000000u + i * 7919u << ',' << bench::TYPES[t] << ',' << tag(i) << ','
          << bench::MAKERS[t] << ',' << bench::MODELS[t] << ','
          << (i % 4 == 0 ? "\"bought with the 2023 refresh, \"\"fast\"\"\"" : "") << ','
          << (i % 3 == 0 ? "" : "host-" + std::to_string(i) + ".dc1.example.net") << ',' << "2023-0"
          << 1 + i % 9 << "-1" << i % 10 << ','
          << (i % 2 ? "PO-" + std::to_string(10000 + i % 5000) : "") << ','
          << bench::STATUSES[i % 3] << ",Site " << i % 10 << ",Room " << i % 50 << ",Rack "
          << i % 500 << ',' << 1 + (i * 2) % 40 << ',' << (t < 2 ? "1" : "2")
          << ",Xeon Gold 6338,256 GB," << (i % 5 == 0 ? "migration" : "") << '\n';
    }
  }
  {
    auto out = file("-ports");
    out << "Device,Port,Kind,Port Type,Speed,Notes\n";
    // Two ports to an item: p 14 and 15 both belong to item 7.
    for (std::size_t p = 0; p < PORTS; ++p) {
      std::size_t k = p % 7;
      out << tag(p / 2) << ',' << bench::PORT_NAMES[k] << ',' << bench::PORT_KINDS[k]
          << ",RJ45,1G,\n";
    }
  }
  {
    auto out = file("-connections");
    out << "Cable ID,Status,Type,Speed,A Device,A Port,A Rack/Location,A Serial,B Device,B Port,"
           "B Rack/Location,B Serial,Cable,Color,Length,VLAN,Optic / SFP,Notes\n";
    for (std::size_t c = 0; c < CONNECTIONS; ++c) {
      out << "C" << c << ",Active,Copper,1G," << tag(2 * c) << ",eth0,Rack " << c % 500 << ",,"
          << tag(2 * c + 1) << ",eth1,Rack " << (c + 1) % 500 << ",,Cat6,Blue,2 m," << 100 + c % 50
          << ",,\n";
    }
  }
  {
    // The lists hold every place the items name, and nest the same way because 10 divides 50 and
    // 50 divides 500: item 123 stands in Site 3, Room 23, Rack 123, and that rack is listed in
    // Room 23 of Site 3.
    auto sites = file("-sites");
    sites << "Name,Address,Notes\n";
    for (int s = 0; s < 10; ++s) sites << "Site " << s << ",Street " << s << ",\n";
    auto rooms = file("-rooms");
    rooms << "Site,Name,Notes,Floor\n";
    for (int r = 0; r < 50; ++r) rooms << "Site " << r % 10 << ",Room " << r << ",,\n";
    auto racks = file("-racks");
    racks << "Site,Room,Name,Units,Notes,Kind\n";
    for (int k = 0; k < 500; ++k) {
      racks << "Site " << k % 10 << ",Room " << k % 50 << ",Rack " << k << ",42,,Rack\n";
    }
  }
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Processor time of this process, user and system, in seconds: on a busy
// machine the part of the wall time that is the job's own.
double cpu_seconds() {
  // The figures count from the start of the process, so main works with differences between two
  // calls.
  struct rusage u {};
  ::getrusage(RUSAGE_SELF, &u);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

// The runs' figures, fastest and median.
struct Figures {
  std::vector<double> runs;
  double min() const { return *std::min_element(runs.begin(), runs.end()); }
  double median() const {
    std::vector<double> v = runs;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
  void print(const char* name, double scale, const char* unit) const {
    std::printf("%s: %.0f %s\n", name, min() * scale, unit);
    std::printf("%s_median: %.0f %s\n", name, median() * scale, unit);
  }
};

std::vector<std::string> read_all(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  for (const std::string& p : paths) out.push_back(store::read_file(p, 1u << 30).bytes);
  return out;
}

// Writes and syncs each text as a new file, then removes them.
bool write_all(const std::string& dir, const std::vector<std::string>& texts) {
  std::vector<std::string> written;
  bool ok = true;
  for (const std::string& t : texts) {
    written.push_back(dir + "/floor-" + std::to_string(written.size()));
    ok = ok && store::write_new_file(written.back(), t, 0600).ok();
  }
  for (const std::string& p : written) std::filesystem::remove(p);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--write-set") {
    write_set(argv[2]);
    return 0;
  }
  const bench::TempFolder temp("cv-bench-csv_jobs");
  const std::string& dir = temp.path();
  const std::string in = dir + "/in.csv";
  write_set(in);

  Figures import_time, import_cpu, export_time, export_cpu, import_floor, export_floor;
  std::size_t rows = 0;
  for (std::size_t run = 0; run < RUNS; ++run) {
    const std::string data = dir + "/data" + std::to_string(run);
    const std::string out = dir + "/out" + std::to_string(run) + ".csv";
    std::filesystem::create_directory(data);
    auto st = bench::open_state("csv_jobs", data);
    if (!st) return 1;
    const double c0 = cpu_seconds();
    auto t0 = Clock::now();
    auto imported = server::import_csv(*st, in, "bench", "2026-01-01T00:00:00Z");
    auto t1 = Clock::now();
    const double c1 = cpu_seconds();
    if (!imported) {
      std::fprintf(stderr, "%s\n", imported.error().c_str());
      return 1;
    }
    auto exported = server::export_csv(out, *st);
    auto t2 = Clock::now();
    const double c2 = cpu_seconds();
    if (!exported) {
      std::fprintf(stderr, "%s\n", exported.error().c_str());
      return 1;
    }
    rows = *imported;
    import_time.runs.push_back(seconds(t1 - t0));
    import_cpu.runs.push_back(c1 - c0);
    export_time.runs.push_back(seconds(t2 - t1));
    export_cpu.runs.push_back(c2 - c1);

    // The import's floor reads the set and writes the journal it made; the
    // export's writes the files it made.
    const std::vector<std::string> journal = read_all({data + "/" + core::JOURNAL_NAME});
    const std::vector<std::string> files = read_all(*exported);
    auto f0 = Clock::now();
    const std::vector<std::string> set = read_all(server::set_paths(in));
    const bool floor_ok = write_all(dir, journal);
    auto f1 = Clock::now();
    if (!floor_ok || !write_all(dir, files)) return 1;
    auto f2 = Clock::now();
    import_floor.runs.push_back(seconds(f1 - f0));
    export_floor.runs.push_back(seconds(f2 - f1));
    std::filesystem::remove_all(data);
    for (const std::string& p : *exported) std::filesystem::remove(p);
  }
  const double n = static_cast<double>(rows);
  std::printf("csv_import_rows: %zu rows\n", rows);
  import_time.print("csv_import_time", 1000, "ms");
  std::printf("csv_import_rate: %.0f rows/s\n", n / import_time.min());
  import_cpu.print("csv_import_cpu", 1000, "ms");
  import_floor.print("csv_import_floor", 1000, "ms");
  std::printf("csv_import_over_floor: %.2f x\n", import_time.min() / import_floor.min());
  export_time.print("csv_export_time", 1000, "ms");
  std::printf("csv_export_rate: %.0f rows/s\n", n / export_time.min());
  export_cpu.print("csv_export_cpu", 1000, "ms");
  export_floor.print("csv_export_floor", 1000, "ms");
  std::printf("csv_export_over_floor: %.2f x\n", export_time.min() / export_floor.min());
  return 0;
}
