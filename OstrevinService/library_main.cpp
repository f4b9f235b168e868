// libOstrevin.so is the engine object (service/object), which holds the
// exports CreateDataClass and DeleteDataClass, and the modules its table of
// operations calls. Loading the library starts no thread and opens nothing:
// all state is built lazily, and what the lower layers call back into is
// installed when the first object is created.
