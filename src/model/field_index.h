// Where each field stands in its table's rows, by name: the one place that
// names the positions. The field catalogue checks each name at compile time
// against the key of the field at its position.
#pragma once

#include <cstddef>

namespace model::fields {

namespace items {
// Positions count from 0 within one table, so the same name differs between tables: NOTES is 5
// here and 17 in connections. Always qualify a constant with its own table's namespace.
inline constexpr std::size_t SERIAL = 0, TYPE = 1, TAG = 2, MANUFACTURER = 3, MODEL = 4, NOTES = 5,
                             HOSTNAME = 6, DATE = 7, PO = 8, STATUS = 9, SITE = 10, ROOM = 11,
                             LOCATION = 12, POSITION = 13, HEIGHT = 14, CPU = 15, MEMORY = 16,
                             PROJECT = 17;
}

namespace connections {
// The arrays below are built from these constants and follow when one changes. With end = 1,
// DEVICE[end] is B_DEVICE, 8, so one loop over 0 and 1 can serve both ends.
inline constexpr std::size_t CABLE_ID = 0, STATUS = 1, TYPE = 2, SPEED = 3, A_DEVICE = 4,
                             A_PORT = 5, A_LOCATION = 6, A_SERIAL = 7, B_DEVICE = 8, B_PORT = 9,
                             B_LOCATION = 10, B_SERIAL = 11, CABLE = 12, COLOR = 13, LENGTH = 14,
                             VLAN = 15, OPTIC = 16, NOTES = 17;
// The same fields of end A (0) and end B (1).
inline constexpr std::size_t DEVICE[2] = {A_DEVICE, B_DEVICE}, PORT[2] = {A_PORT, B_PORT},
                             LOCATION[2] = {A_LOCATION, B_LOCATION},
                             SERIAL[2] = {A_SERIAL, B_SERIAL};
}  // namespace connections

namespace supplies {
// CLASS stands after NOTES, so NOTES is not the last position in this table.
inline constexpr std::size_t ITEM = 0, CATEGORY = 1, PART = 2, MANUFACTURER = 3, SPEC = 4,
                             CONNECTOR = 5, COLOR = 6, LENGTH = 7, SPEED = 8, QUANTITY = 9,
                             MINIMUM = 10, LOCATION = 11, NOTES = 12, CLASS = 13;
}

namespace ports {
inline constexpr std::size_t DEVICE = 0, PORT = 1, KIND = 2, TYPE = 3, SPEED = 4, NOTES = 5;
}

namespace sites {
inline constexpr std::size_t NAME = 0, ADDRESS = 1, NOTES = 2;
}

namespace rooms {
// FLOOR is 3, after NOTES, although a floor lies between site and room in meaning; the numbers
// follow the stored row.
inline constexpr std::size_t SITE = 0, NAME = 1, NOTES = 2, FLOOR = 3;
}

namespace locations {
// SITE, ROOM and NAME together identify a location, as names are unique only within a room.
inline constexpr std::size_t SITE = 0, ROOM = 1, NAME = 2, UNITS = 3, NOTES = 4, KIND = 5;
}

namespace manufacturers {
inline constexpr std::size_t NAME = 0, NOTES = 1;
}

namespace models {
// The three counts are not adjacent: PORTS is 4, POWER_INPUTS is 5 and OUTLETS is 7, with NOTES
// between.
inline constexpr std::size_t MANUFACTURER = 0, MODEL = 1, TYPE = 2, HEIGHT = 3, PORTS = 4,
                             POWER_INPUTS = 5, NOTES = 6, OUTLETS = 7;
}

namespace types {
inline constexpr std::size_t NAME = 0, NOTES = 1;
}

namespace cpus {
inline constexpr std::size_t NAME = 0, NOTES = 1;
}

namespace memory {
inline constexpr std::size_t NAME = 0, NOTES = 1;
}

namespace port_types {
inline constexpr std::size_t NAME = 0, CLASS = 1, SPEED = 2, NOTES = 3;
}

namespace floors {
inline constexpr std::size_t SITE = 0, NAME = 1, NOTES = 2;
}

namespace history {
// These are the seven columns of a history row, NUMBER being the change's number in the journal.
inline constexpr std::size_t NUMBER = 0, WHEN = 1, WHO = 2, ACTION = 3, LIST = 4, RECORD = 5,
                             DETAILS = 6;
}

}  // namespace model::fields
