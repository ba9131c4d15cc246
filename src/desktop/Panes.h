#pragma once
// The panes and links the main window is made of, for the window itself, the
// program and the tests.

#include "DesktopClipboard.h"
#include "DesktopPrompter.h"
#include "EditorForm.h"
#include "ProjectPane.h"
#include "WarningPane.h"
