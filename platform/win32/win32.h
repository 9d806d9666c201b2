// The Windows-API layer on POSIX: include this header only.
#pragma once

#include "platform/win32/copy_range.h"
#include "platform/win32/devices.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/hooks.h"
#include "platform/win32/memory.h"
#include "platform/win32/modules.h"
#include "platform/win32/profile.h"
#include "platform/win32/registry.h"
#include "platform/win32/shell.h"
#include "platform/win32/text.h"
#include "platform/win32/threads.h"
#include "platform/win32/types.h"
