#pragma once
// The wiring of the windows the main window opens (cable, mail, song
// server, import): each asks the window through its own peers interface,
// made here for the frame (app/shell/frmFonel_adapters.cpp). Only the
// frame's files include this.
#include <memory>

class frmFonel;
class CommPeers;
class ImportPeers;
class MailPeers;
class ServerPeers;

std::unique_ptr<CommPeers> MakeCommPeers(frmFonel& w);
std::unique_ptr<MailPeers> MakeMailPeers(frmFonel& w);
std::unique_ptr<ServerPeers> MakeServerPeers(frmFonel& w);
std::unique_ptr<ImportPeers> MakeImportPeers(frmFonel& w);
