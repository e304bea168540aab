#pragma once
// The remote tables of the hosted backend and the mapping between local records (lower camel
// case fields) and remote rows (snake case columns).

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"

namespace penlore::sync {

// Remote tables in the order in which they are pushed: parents before children.
std::span<const std::string_view> remoteTableOrder();
// Whether `table` is one of the remote tables.
bool isRemoteTable(std::string_view table);
// Position of `table` in the push order, or nothing for an unknown table.
std::optional<std::size_t> remoteTableIndex(std::string_view table);

// "isFavorite" -> "is_favorite": every capital letter becomes "_" and its lower-case letter.
std::string toRemoteColumn(std::string_view field);
// "is_favorite" -> "isFavorite": every "_" followed by a lower-case letter becomes that letter
// in capitals.
std::string toLocalField(std::string_view column);

// Fields a record of the local collection of `table` may hold (its schema is closed), or an
// empty list when the table has no local collection (`profiles`, unknown names).
const std::vector<std::string>& collectionFields(std::string_view table);

// The row sent for a record: every field renamed, except fields beginning with "_" and the
// local-only `syncStatus`, `isDeleted` and `remoteModifiedAt`. Fields set to null stay null, so
// a partial record becomes a partial row. A non-object gives an empty row.
common::Json mapRecordToRow(const common::Json& record);

// The local record for a row pulled from `table`: every column but `server_updated_at` mapped
// back to its field, null columns left out (their field names are added to `nullFields` when
// given), and `syncStatus` "synced". Fails for a table without a local collection and for a row
// carrying a column that is not a field of the collection, naming that column.
common::Result<common::Json> mapIncomingRow(std::string_view table, const common::Json& row,
                                            std::vector<std::string>* nullFields = nullptr);

}  // namespace penlore::sync
