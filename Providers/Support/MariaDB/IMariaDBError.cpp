/*
 * Turns the error pending on a client library handle into a thrown Tavrin::Error, logging the
 * handle's options first. raise_error decides whether there is anything to report, and dump reads
 * the options back and writes them as one warning. Neither keeps state, and both return at once
 * for a null handle.
 */
#include "Providers/Support/MariaDB/IMariaDBError.hpp"

#include "Providers/Contract/Error.hpp"
#include "Providers/Support/MariaDB/ClientLibrary.hpp"

#include <glib.h>
#include <mysql.h>

#include <string>

namespace Tavrin::Providers::Support {

void IMariaDBError::raise_error(MYSQL* connection, long long code) {
    if (code == 0 || !connection) return;
    // The handle's own error number decides, not code: with code -1 and nothing pending this
    // returns normally, so a caller that must fail needs its own throw afterwards.
    unsigned number = LATE_MARIADB(mysql_errno)(connection);
    if (number == 0) return;
    dump(connection);
    throw Tavrin::Error(domain, static_cast<int>(number), LATE_MARIADB(mysql_error)(connection));
}

void IMariaDBError::dump(MYSQL* connection) {
    if (!connection) return;
    // An option that was never set can leave value null, and building a std::string from null is
    // undefined.
    auto text = [connection](mysql_option option) {
        const char* value = nullptr;
        LATE_MARIADB(mysql_get_optionv)(connection, option, &value);
        return std::string(value ? value : "(null)");
    };
    my_bool reconnect = 0;
    LATE_MARIADB(mysql_get_optionv)(connection, MYSQL_OPT_RECONNECT, &reconnect);
    // The library writes through an untyped pointer, so each variable needs the exact type stored
    // for its option.
    unsigned long max_packet = 0, net_buffer = 0;
    LATE_MARIADB(mysql_get_optionv)(connection, MYSQL_OPT_MAX_ALLOWED_PACKET, &max_packet);
    LATE_MARIADB(mysql_get_optionv)(connection, MYSQL_OPT_NET_BUFFER_LENGTH, &net_buffer);
    unsigned connect_timeout = 0, read_timeout = 0, write_timeout = 0;
    LATE_MARIADB(mysql_get_optionv)(connection, MYSQL_OPT_CONNECT_TIMEOUT, &connect_timeout);
    LATE_MARIADB(mysql_get_optionv)(connection, MYSQL_OPT_READ_TIMEOUT, &read_timeout);
    LATE_MARIADB(mysql_get_optionv)(connection, MYSQL_OPT_WRITE_TIMEOUT, &write_timeout);

    // The temporaries from text() live until this statement ends, which keeps their c_str()
    // pointers valid while formatting.
    gchar* body = g_strdup_printf(
        "Default options file: %s\nDefault options group: %s\nCharset name: %s\nPlugin path: %s\n"
        "Default auth: %s\nPublic key: %s\nAuto reconnect: %d\nMax packet size: %llu\n"
        "Net buffer size: %llu\nConnect timeout: %u\nRead timeout: %u\nWrite timeout: %u\n",
        text(MYSQL_READ_DEFAULT_FILE).c_str(), text(MYSQL_READ_DEFAULT_GROUP).c_str(),
        text(MYSQL_SET_CHARSET_NAME).c_str(), text(MYSQL_PLUGIN_DIR).c_str(), text(MYSQL_DEFAULT_AUTH).c_str(),
        text(MYSQL_SERVER_PUBLIC_KEY).c_str(), reconnect ? 1 : 0, static_cast<unsigned long long>(max_packet),
        static_cast<unsigned long long>(net_buffer), connect_timeout, read_timeout, write_timeout);
    g_warning("IMariaDBError.cpp:%d: Connection options:\n%s", __LINE__, body);
    g_free(body);
}

} // namespace Tavrin::Providers::Support
