#pragma once

#include "core/Foundation/Sql/Lexer.hpp"

#include <string>
#include <string_view>

namespace Tavrin::Verdane::Foundation {

// The text that stands in a masked literal.
inline constexpr std::string_view kMaskedSecret = "'******'";

// `sql` with every literal that carries a secret replaced by kMaskedSecret, for logging: the
// literal after IDENTIFIED BY, after USING or AS in an IDENTIFIED clause, after PASSWORD (also
// PASSWORD('...') and OLD_PASSWORD), after "=" in SET PASSWORD, after MASTER_PASSWORD, and after KEY
// in ATTACH. It reads tokens, so a quote, comment or keyword inside another literal never misleads
// it; the bodies of executable comments are masked too. Every other byte is kept.
std::string mask_secrets(std::string_view sql, Sql::LexerOptions options = {});

// The server's `message` about `statement` with each secret of the statement (those mask_secrets
// masks) masked wherever the message quotes it, also when the quote is cut short with "...". The
// server quotes a statement without escaping its quotes, so the message itself cannot be lexed.
std::string mask_server_message(std::string_view message, std::string_view statement,
                                Sql::LexerOptions options = {});

} // namespace Tavrin::Verdane::Foundation
