/*
 * Makes CApp the application class and provides the program's entry point.
 */
#include "app/CApp.h"

wxIMPLEMENT_APP(CApp);
