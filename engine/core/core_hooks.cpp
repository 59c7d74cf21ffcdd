/*
 * Defines the one hook table, with every slot initially null.
 */
#include "engine/core/core_hooks.h"

CoreHooks CoreHooksTable;
