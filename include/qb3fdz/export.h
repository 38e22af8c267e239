// What the module's libraries export: everything else is hidden.
#pragma once

#define QB3FDZ_EXPORT __attribute__((visibility("default")))
