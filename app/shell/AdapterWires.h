#pragma once
// The wiring of the windows the main window opens (cable, mail, import):
// what each asks of the window, answered by the frame's parts. Only the
// frame's files include this; the windows know their own interfaces.
#include <memory>

class frmFonel;
namespace fonel {
class ImportHost;
}

std::unique_ptr<fonel::ImportHost> MakeImportHost(frmFonel& w);
