// The complete types of the engine objects the main window owns.
#pragma once

#include "app/progress_form.h"
#include "app/walk_ui.h"
#include "disk/cache/recover_request.h"
#include "disk/cache/source_cache.h"
#include "disk/items/item_manager.h"
#include "disk/walk/file_enum.h"
