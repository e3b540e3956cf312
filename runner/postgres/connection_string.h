// PostgreSQL connection strings as --db takes them, and as messages show
// them.
//
// --db takes a URI ("postgresql://user@host/db", "postgres://..."), a
// keyword string ("host=/run/postgresql dbname=folha"), or "postgresql:"
// alone for libpq's environment (PGHOST, PGDATABASE, PGSERVICE, the password
// file). A password reaches libpq only through its own means; a message
// shows the connection string with any password masked.
#ifndef RUNNER_POSTGRES_CONNECTION_STRING_H_
#define RUNNER_POSTGRES_CONNECTION_STRING_H_

#include <string>
#include <string_view>

namespace runner {

// What libpq is given for `target`: "" for "postgresql:" or "postgres:"
// alone (the environment's defaults), `target` itself otherwise.
std::string ConnectionInfo(std::string_view target);

// `target` as a message may show it: the password of a URI's user
// ("user:secret@" becomes "user:***@", up to the last '@' before the URI's
// parameters), a "password" URI parameter (also with its name
// percent-encoded) and a "password" keyword (quoted or not) replaced by ***.
std::string MaskPassword(std::string_view target);

// libpq's `message` about connecting to `target`, with every password that
// `target` holds, as written there or as libpq reads it (percent-decoded,
// unquoted), replaced by ***: libpq quotes what it cannot parse
// ("invalid percent-encoded token: \"s%zzecret\"", a whole URI).
std::string MaskPasswordIn(std::string_view message, std::string_view target);

}  // namespace runner

#endif  // RUNNER_POSTGRES_CONNECTION_STRING_H_
