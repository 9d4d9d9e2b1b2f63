#pragma once

#include "Providers/Contract/ServerSetting.hpp"

#include <string>

namespace Tavrin::Helpers {

// The folder of one saved connection below the documents folder: <document>/<provider>/<title>.
// Provider and title are the user's own words, not paths: a separator in them, or a name made of
// dots only, is replaced so the folder always stays two levels below `document`.
std::string connection_folder(const std::string& document, const std::string& provider, const std::string& title);

// connection_folder() of a connection's record in `document`; "" without a record or a documents
// folder.
std::string connection_folder_of(const std::string& document, const Providers::Contract::ServerSettingPtr& server);

// Creates the connection's folder and its "AutoSave", "Models" and "Queries" (those there already
// are kept); the first failure stops and is returned in words, "" on success. May wait for the disk.
std::string make_connection_folders(const std::string& folder);

// `name` as one folder name: "/" and "\" become "_", and "", "." or ".." become underscores.
std::string folder_name(const std::string& name);

} // namespace Tavrin::Helpers
