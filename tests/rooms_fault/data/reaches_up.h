#pragma once

// A file of the engine's room that includes a room above it: the rooms check must refuse it.
#include "ui/session.h"
