#pragma once
// Opening addresses: the one place where the program hands an address to the desktop.
#include <string>
#include <vector>

// What opens an address for the desktop; start-up installs the desktop's own.
using PortUrlOpenFn = bool (*)(const char* url);
void PortSetUrlOpener(PortUrlOpenFn opener);
PortUrlOpenFn PortUrlOpener();
// Hands the address to the installed opener; in unattended mode it is only recorded.
bool PortDesktopOpen(const char* url);
// The addresses recorded in unattended mode, oldest first (the record is emptied).
std::vector<std::string> PortTakeOpenedUrls();
// The address PortOpenUrl opens for a link text, and the status (0, 406, 100). File addresses
// are made from the local path, so spaces and the like are encoded.
std::string PortLinkAddress(const char* text, const char* documentFolder, const char* programFolder,
                            int* status);
// Installs the desktop's opener. Start-up.
void PortLinksStartup();
