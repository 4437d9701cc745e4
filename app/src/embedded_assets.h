// The embedded asset table: every file of the built web client, compressed, keyed by its path
// from the web root. Its definition is generated when the program is built (the generator is
// app/tools/asset-table), so the table always matches the web client it ships with.
#pragma once

#include "host/context.h"

namespace tesk::app {

// The table's descriptor: static data, built once into the program; any thread.
host::EmbeddedAssets embedded_asset_table();

}  // namespace tesk::app
