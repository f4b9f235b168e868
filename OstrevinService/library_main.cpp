// libOstrevin.so is the engine modules linked whole; the exports
// (CreateDataClass, DeleteDataClass) live with the engine object. Loading the
// library starts no thread and opens nothing: all state is built lazily or
// by static initialisers that only set defaults.
