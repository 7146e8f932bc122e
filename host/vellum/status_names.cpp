/*
 * Joins a status's hex form with its name, if StatusName finds one.
 */
#include "host/vellum/status_names.h"

#include "host/automation/status_names.h"

std::string StatusWithName(HRESULT status) {
  const char* name = StatusName(status);
  return name ? StatusHex(status) + " (" + name + ")" : StatusHex(status);
}
