/* The UI resource module of the export tests. Its initialiser leaves a marker
 * file (named by ZV_EXPORT_MARKER) when the module's code runs: a load as a
 * data file must never make one. */
#include <stdio.h>
#include <stdlib.h>

__attribute__((constructor)) static void zv_export_fixture_init(void) {
  const char* marker = getenv("ZV_EXPORT_MARKER");
  if (marker && *marker) {
    FILE* f = fopen(marker, "w");
    if (f) fclose(f);
  }
}
