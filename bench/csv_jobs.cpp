// The CSV import and export of the whole inventory (100,000 items, 200,000
// ports, 50,000 connections and the lists they name): time and rows per
// second of each, through the same calls as corvaned -i and -e.
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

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
#include "temp_folder.h"
#include "words.h"

namespace {

using Clock = std::chrono::steady_clock;
using model::TableId;

constexpr std::size_t ITEMS = 100000;
constexpr std::size_t PORTS = 200000;
constexpr std::size_t CONNECTIONS = 50000;

std::string tag(std::size_t i) {
  std::string n = std::to_string(i);
  return "AT-" + std::string(6 - std::min<std::size_t>(6, n.size()), '0') + n;
}

// The set as a person might hand it over: every table in a file of its own.
void write_set(const std::string& main) {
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
  struct rusage u {};
  ::getrusage(RUSAGE_SELF, &u);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

}  // namespace

int main() {
  const bench::TempFolder temp("cv-bench-csv_jobs");
  const std::string& dir = temp.path();
  const std::string data = dir + "/data";
  std::filesystem::create_directory(data);
  write_set(dir + "/in.csv");

  auto st = bench::open_state("csv_jobs", data);
  if (!st) return 1;
  const double c0 = cpu_seconds();
  auto t0 = Clock::now();
  auto imported = server::import_csv(*st, dir + "/in.csv", "bench", "2026-01-01T00:00:00Z");
  auto t1 = Clock::now();
  const double c1 = cpu_seconds();
  if (!imported) {
    std::fprintf(stderr, "%s\n", imported.error().c_str());
    return 1;
  }
  auto exported = server::export_csv(dir + "/out.csv", *st);
  auto t2 = Clock::now();
  const double c2 = cpu_seconds();
  if (!exported) {
    std::fprintf(stderr, "%s\n", exported.error().c_str());
    return 1;
  }
  const double rows = static_cast<double>(*imported);
  std::printf("csv_import_rows: %zu rows\n", *imported);
  std::printf("csv_import_time: %.0f ms\n", seconds(t1 - t0) * 1000);
  std::printf("csv_import_rate: %.0f rows/s\n", rows / seconds(t1 - t0));
  std::printf("csv_import_cpu: %.0f ms\n", (c1 - c0) * 1000);
  std::printf("csv_export_time: %.0f ms\n", seconds(t2 - t1) * 1000);
  std::printf("csv_export_rate: %.0f rows/s\n", rows / seconds(t2 - t1));
  std::printf("csv_export_cpu: %.0f ms\n", (c2 - c1) * 1000);
  return 0;
}
