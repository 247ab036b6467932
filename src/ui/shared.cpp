/*
 * Gives the settings object its one definition and static storage.
 */
#include "ui/shared.h"

Settings gSettings;
