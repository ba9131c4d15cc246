#pragma once
// The panes and links the main window is made of, for the window itself, the
// program and the tests.

#include "EditorForm.h"
#include "PendingPanes.h"
#include "WarningPane.h"
