#pragma once

#include <memory>
#include <string>

namespace Tavrin::Verdane::Contracts::Database { class IConnection; }
namespace Tavrin::Verdane::MetaModel { class MetaDatabase; }

namespace Tavrin::Verdane::Transform {

// The statements that make or change a database as its designer edited it: character set,
// collation and comment. Every call waits for the server: call them on a worker. Statements are
// written for the session that runs them (its escaping mode); run them with
// TableDesign::run_script on a session of their own.
namespace DatabaseDesign {

using IConnection = Contracts::Database::IConnection;
using MetaDatabasePtr = std::shared_ptr<MetaModel::MetaDatabase>;

// The database as the server lists it (character set, collation, comment). Throws Tavrin::Error
// when it cannot be read or the server has no database of that name.
MetaDatabasePtr read_database(IConnection& session, const std::string& name);

// CREATE DATABASE without IF NOT EXISTS: a taken name must fail, not pass as made.
std::string create_text(IConnection& session, const MetaDatabasePtr& edited);

// ALTER DATABASE naming the database read (`server`) with what differs in `edited`; empty when
// nothing does. A database keeps its name: the edited name is not read.
std::string alter_text(IConnection& session, const MetaDatabasePtr& server, const MetaDatabasePtr& edited);

} // namespace DatabaseDesign

} // namespace Tavrin::Verdane::Transform
