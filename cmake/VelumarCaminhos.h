// The folders and programs a test or benchmark reads at run time (docs/, Report/, a
// fixture folder, the server executable), by the name of the macro that stands for one:
// VELUMAR_DOCS_DIR expands to VelumarCaminho("VELUMAR_DOCS_DIR"). The paths are compiled
// into one small file of the program (cmake/Velumar.cmake, velumar_caminhos), so that the
// program's other files are the same in every clone and come from the compiler cache.
#pragma once

const char* VelumarCaminho(const char* nome);
