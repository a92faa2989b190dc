#pragma once

// What tests/rooms_fault/data/reaches_up.h includes against the order of the rooms.
