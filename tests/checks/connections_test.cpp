/*
 * Checks the rules for connections: IDs, statuses, shared ports, missing ends, devices, serials
 * and port kinds. Each table case starts from the same small inventory, adds its own rows through
 * a function, and compares the full list of findings. A case therefore has to avoid setting off
 * other rules, or list what they report. A separate test at the end adds many connections to one
 * port to check the number and order of the pairs.
 */
#include <gtest/gtest.h>

#include <functional>

#include "checks/fixture.h"

namespace checks_test {
namespace {

// Site HQ (#1) and three deployed items: SRV1 (#2, serial SN1), SRV2 (#3,
// serial SN2) and SW1 (#4, serial SNW). Connections start at #5 unless a case
// adds rows first.
Inv base() {
  // The items have a serial, a site and a Deployed status, so this inventory draws no findings of
  // its own. Cases that expect an empty list rely on that, and another row here would shift the
  // row numbers in the cases.
  Inv inv;
  inv.site("HQ");
  inv.item(Item{.serial = "SN1", .tag = "SRV1", .status = "Deployed", .site = "HQ"});
  inv.item(Item{.serial = "SN2", .tag = "SRV2", .status = "Deployed", .site = "HQ"});
  inv.item(Item{.serial = "SNW", .tag = "SW1", .status = "Deployed", .site = "HQ"});
  return inv;
}

// The type comes last with an empty default, since many cases do not need one; an empty type is
// checked as a data cable.
Conn cable(std::string id, std::string status, std::string adev, std::string aport,
           std::string bdev, std::string bport, std::string type = "") {
  return Conn{.id = id,
              .status = status,
              .type = type,
              .adev = adev,
              .aport = aport,
              .bdev = bdev,
              .bport = bport};
}

// setup adds rows to a fresh base inventory, and want holds the lines in report order. The name
// becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct Case {
  std::string name;
  std::function<void(Inv&)> setup;
  std::vector<std::string> want;
};
// GoogleTest finds this through the namespace of Case, so it must stay beside the type; without it
// a failure would print the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ConnectionRules : public testing::TestWithParam<Case> {};

TEST_P(ConnectionRules, GiveExactlyTheseFindings) {
  Inv inv = base();
  GetParam().setup(inv);
  EXPECT_EQ(run(inv.t), GetParam().want);
}

const Case kCases[] = {
    {"cable_ids_placeholders_count_empty_ones_do_not",
     [](Inv& inv) {
       // "n/a" is an ordinary ID here and matches "N/A" without regard to case, though as a serial
       // it means none. Two empty IDs do not clash.
       inv.conn(cable("n/a", "Active", "SRV1", "e1", "SW1", "p1"));
       inv.conn(cable("N/A", "Active", "SRV1", "e2", "SW1", "p2"));
       inv.conn(cable("", "Active", "SRV1", "e3", "SW1", "p3"));
       inv.conn(cable("", "Active", "SRV1", "e4", "SW1", "p4"));
     },
     {"error 4/11 #6: Cable ID N/A is used by more than one connection"}},
    {"status_words",
     [](Inv& inv) {
       // Only the unknown word draws a note: "PLANNED" matches in any case, and an empty status
       // passes without one.
       inv.conn(cable("C1", "Broken", "SRV1", "e1", "SW1", "p1"));
       inv.conn(cable("C2", "PLANNED", "SRV1", "e2", "SW1", "p2"));
       inv.conn(cable("C3", "", "SRV1", "e3", "SW1", "p3"));
     },
     {"note 4/11 #5: C1: Status 'Broken' is not one of the choices; it is treated as in "
      "service"}},
    {"both_ends_on_one_port_by_tag_and_by_serial",
     [](Inv& inv) { inv.conn(cable("C1", "Active", "SRV1", "Gi1/0/1", "SN1", "gi1/0/1")); },
     {"error 4/11 #5: C1: both ends are the same port"}},
    {"three_live_connections_on_one_port",
     [](Inv& inv) {
       // Three connections make three pairs: C2 with C1, then C3 with C1 and with C2. Planned and
       // empty statuses count as live. The message spells port and device as the later connection
       // does, hence "ETH0 on sn1".
       inv.conn(cable("C1", "Active", "SRV1", "eth0", "SW1", "p1"));
       inv.conn(cable("C2", "Planned", "SW1", "p2", "SRV1", "eth0"));
       inv.conn(cable("C3", "", "sn1", "ETH0", "SW1", "p3"));
     },
     {"error 4/11 #6: Port eth0 on SRV1 is used by C1 and by C2 (B end)",
      "error 4/11 #7: Port ETH0 on sn1 is used by C1 and by C3 (A end)",
      "error 4/11 #7: Port ETH0 on sn1 is used by C2 and by C3 (A end)"}},
    {"connections_not_live_neither_report_nor_count",
     [](Inv& inv) {
       // Only C2 is live, so eth0 has a single user and nothing is reported.
       inv.conn(cable("C1", "Spare", "SRV1", "eth0", "SW1", "p1"));
       inv.conn(cable("C2", "Active", "SRV1", "eth0", "SW1", "p2"));
       inv.conn(cable("C3", "disabled", "SRV1", "eth0", "SW1", "p3"));
       inv.conn(cable("C4", "Decommissioned", "SRV1", "eth0", "SW1", "p4"));
     },
     {}},
    {"both_ends_on_a_port_already_in_use",
     [](Inv& inv) {
       // C2 holds the port at both ends. That gives one error for itself and one for each end
       // against C1, but C3 is reported against C2 only once.
       inv.conn(cable("C1", "Active", "SRV1", "P", "SW1", "x"));
       inv.conn(cable("C2", "Active", "SRV1", "P", "SRV1", "p"));
       inv.conn(cable("C3", "Active", "SRV1", "P", "SW1", "y"));
     },
     {"error 4/11 #6: C2: both ends are the same port",
      "error 4/11 #6: Port P on SRV1 is used by C1 and by C2 (A end)",
      "error 4/11 #6: Port p on SRV1 is used by C1 and by C2 (B end)",
      "error 4/11 #7: Port P on SRV1 is used by C1 and by C3 (A end)",
      "error 4/11 #7: Port P on SRV1 is used by C2 and by C3 (A end)"}},
    {"an_end_without_a_port_has_no_key",
     [](Inv& inv) {
       // Both share SRV1 and an empty port, which must not count as one port. Planned keeps the
       // missing-port alert for Active connections out of the result.
       inv.conn(cable("C1", "Planned", "SRV1", "", "SW1", "p1"));
       inv.conn(cable("C2", "Planned", "SRV1", "", "SW1", "p2"));
     },
     {}},
    {"active_connections_with_missing_ends",
     [](Inv& inv) {
       // C1 lacks its B end but is only Planned, so it is silent. C2 lacks both device and port,
       // and only the device is reported.
       inv.conn(cable("C1", "Planned", "SRV1", "e1", "", ""));
       inv.conn(cable("C2", "Active", "SRV1", "e2", "", ""));
       inv.conn(cable("C3", "active", "SRV1", "e3", "SW1", ""));
       inv.conn(cable("C4", "Active", "", "e4", "SW1", "p4"));
     },
     {"alert 4/11 #6: C2 is Active but its B end has no device",
      "alert 4/11 #7: C3 is Active but its B end has no port",
      "alert 4/11 #8: C4 is Active but its A end has no device"}},
    {"active_connections_on_items_not_deployed",
     [](Inv& inv) {
       // These items take #5 to #7, so the cables start at #8. A reserved item is worded as in
       // stock. C3, #10, joins two items that are not deployed but is only Planned, so it draws
       // nothing. "d1" and "SS" show that a device is found in any case and by serial.
       inv.item(Item{.serial = "SR", .tag = "R1", .status = "reserved", .site = "HQ"});
       inv.item(Item{.serial = "SD", .tag = "D1", .status = "Decommissioned", .site = "HQ"});
       inv.item(Item{.serial = "SS", .tag = "ST1", .status = "STOCK", .site = "HQ"});
       inv.conn(cable("C1", "Active", "R1", "e1", "SW1", "p1"));
       inv.conn(cable("C2", "Active", "SW1", "p2", "d1", "e2"));
       inv.conn(cable("C3", "Planned", "R1", "e3", "ST1", "p3"));
       inv.conn(cable("C4", "Active", "SS", "e4", "SW1", "p4"));
     },
     {"alert 4/11 #8: C1 is Active but its A device 'R1' is in stock, not deployed",
      "alert 4/11 #9: C2 is Active but its B device 'd1' is decommissioned, not deployed",
      "alert 4/11 #11: C4 is Active but its A device 'SS' is in stock, not deployed"}},
    {"devices_not_in_the_inventory",
     [](Inv& inv) {
       // A Spare connection is still checked for unknown devices. "n/a" as a device is looked up
       // like a name and not taken as a missing end.
       inv.conn(cable("C1", "Spare", "ghost", "e1", "SW1", "p1"));
       inv.conn(cable("C2", "Active", "SRV1", "e2", "n/a", "p2"));
     },
     {"alert 4/11 #5: C1: A device 'ghost' is not in the Inventory",
      "alert 4/11 #6: C2: B device 'n/a' is not in the Inventory"}},
    {"serials_that_differ",
     [](Inv& inv) {
       // With its blanks trimmed this serial is a placeholder, so the "Q" of C4 has nothing to
       // differ from; "N/A" on C1 is passed over likewise. "sn1" matches in any case, but the
       // leading space on C5 counts as a difference and shows as a double space in the message.
       inv.item(Item{.serial = " n/a ", .tag = "NS", .site = "HQ"});
       auto with_serial = [](Conn c, std::string serial) {
         c.aserial = serial;
         return c;
       };
       inv.conn(with_serial(cable("C1", "Active", "SRV1", "e1", "SW1", "p1"), "N/A"));
       inv.conn(with_serial(cable("C2", "Active", "SRV1", "e2", "SW1", "p2"), "SNX"));
       inv.conn(with_serial(cable("C3", "Active", "SRV1", "e3", "SW1", "p3"), "sn1"));
       inv.conn(with_serial(cable("C4", "Active", "NS", "e4", "SW1", "p4"), "Q"));
       inv.conn(with_serial(cable("C5", "Spare", "SRV1", "e5", "SW1", "p5"), " SN1"));
       Conn b = cable("C6", "Active", "SRV1", "e6", "SW1", "p6");
       b.bserial = "snw";
       inv.conn(b);
     },
     {"alert 4/11 #7: C2: A serial SNX differs from SN1 in the Inventory",
      "alert 4/11 #10: C5: A serial  SN1 differs from SN1 in the Inventory"}},
    {"power_ports_on_power_cables",
     [](Inv& inv) {
       // The ports take #6 to #9 and the cables start at #10. C1 joins two inlets, while C2 runs
       // from an outlet to an inlet and is silent. "AC power" is not the word "power", so C3 is
       // checked as another kind of cable and both its ends are reported.
       inv.item(Item{.serial = "SP", .tag = "PDU1", .site = "HQ"});
       inv.port(Port{"SRV1", "PSU1", "power IN"});
       inv.port(Port{"SW1", "PSU1", "Power in"});
       inv.port(Port{"PDU1", "Out1", "Power out"});
       inv.port(Port{"SRV2", "PSU1", "Power in"});
       inv.conn(cable("C1", "Active", "SRV1", "PSU1", "SW1", "psu1", "power"));
       inv.conn(cable("C2", "Spare", "PDU1", "Out1", "SRV2", "PSU1", "Power"));
       inv.conn(cable("C3", "Spare", "SRV2", "PSU1", "SW1", "PSU1", "AC power"));
     },
     {"alert 4/11 #10: C1: both ends are power IN ports",
      "alert 4/11 #12: C3: SRV2 PSU1 is a Power in port on a AC power cable",
      "alert 4/11 #12: C3: SW1 PSU1 is a Power in port on a AC power cable"}},
    {"ports_on_record",
     [](Inv& inv) {
       // SRV2 has no ports on record at all, so its eth0 draws no note; SRV1 has one, so its eth9
       // and eth8 do. C2 finds SRV1's eth0 by serial and in another case.
       inv.port(Port{"SRV1", "eth0", "Network"});
       inv.port(Port{"SW1", "PSU1", "Power in"});
       inv.conn(cable("C1", "Active", "SRV1", "eth9", "SRV2", "eth0"));
       inv.conn(cable("C2", "Active", "SN1", "ETH0", "SW1", "PSU1"));
       inv.conn(cable("C3", "Active", "SRV1", "eth8", "SW1", "Gi1", "Copper"));
     },
     {"alert 4/11 #8: C2: SW1 PSU1 is a Power in port on a data cable",
      "note 4/11 #7: C1: SRV1 has no port eth9 on record (A end); P on Ports makes the missing "
      "ones",
      "note 4/11 #9: C3: SRV1 has no port eth8 on record (A end); P on Ports makes the missing "
      "ones",
      "note 4/11 #9: C3: SW1 has no port Gi1 on record (B end); P on Ports makes the missing "
      "ones"}},
    {"network_port_on_a_power_cable",
     [](Inv& inv) {
       // The opposite mismatch to the case before. "POWER" counts as power in any case, and the
       // message shows the type as it was typed.
       inv.port(Port{"SRV1", "eth0", "Network"});
       inv.port(Port{"SW1", "Out1", "Power out"});
       inv.conn(cable("C1", "Active", "SRV1", "eth0", "SW1", "Out1", "POWER"));
     },
     {"alert 4/11 #7: C1: SRV1 eth0 is a Network port on a POWER cable"}},
};

INSTANTIATE_TEST_SUITE_P(Connections, ConnectionRules, testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

TEST(ConnectionRules, PairsOfAPortUsedManyTimesAreAllReported) {
  // n live connections on one port give n(n-1)/2 errors, each naming the
  // earlier connection, in the order the connections were added.
  Inv inv = base();
  // 300 connections give 300 * 299 / 2 = 44850 errors. The B ends use different ports, p0 to p299,
  // so only eth0 on SRV1 is shared.
  const int n = 300;
  for (int i = 0; i < n; ++i) {
    inv.conn(
        cable("C" + std::to_string(i), "Active", "SRV1", "eth0", "SW1", "p" + std::to_string(i)));
  }
  auto found = checks::run_checks(inv.t);
  // Stops the test on a wrong count, before the lines below index into the list. The pairs are
  // grouped by the later connection: C1 has one, then C2 has two, and the last is C298 with C299.
  ASSERT_EQ(found.size(), static_cast<std::size_t>(n * (n - 1) / 2));
  EXPECT_EQ(found[0].msg, "Port eth0 on SRV1 is used by C0 and by C1 (A end)");
  EXPECT_EQ(found[1].msg, "Port eth0 on SRV1 is used by C0 and by C2 (A end)");
  EXPECT_EQ(found[2].msg, "Port eth0 on SRV1 is used by C1 and by C2 (A end)");
  EXPECT_EQ(found.back().msg, "Port eth0 on SRV1 is used by C298 and by C299 (A end)");
}

}  // namespace
}  // namespace checks_test
