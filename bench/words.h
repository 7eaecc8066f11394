// The words that the generated inventories of several benchmarks take their
// values from, kept in one place so that those rows look alike.
#pragma once

namespace bench {

inline constexpr const char* TYPES[] = {"Server",  "Switch", "Router",
                                        "Storage", "PDU",    "Patch Panel"};
inline constexpr const char* MAKERS[] = {"Dell", "HPE", "Cisco", "Juniper", "Lenovo", "Supermicro"};
inline constexpr const char* MODELS[] = {"PowerEdge R650",    "ProLiant DL380 Gen10",
                                         "Catalyst 9300-48P", "QFX5120-48Y",
                                         "ThinkSystem SR630", "SYS-1029P"};
inline constexpr const char* STATUSES[] = {"Deployed", "Reserved", "Stock"};
// A port's name and its kind at the same place.
inline constexpr const char* PORT_NAMES[] = {"eth0", "eth1",    "iDRAC",   "PSU1",
                                             "PSU2", "Gi1/0/1", "xe-0/0/1"};
inline constexpr const char* PORT_KINDS[] = {"Network",  "Network", "Management", "Power in",
                                             "Power in", "Network", "Network"};

}  // namespace bench
