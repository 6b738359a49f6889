// Keeps the library non-empty while the layer is being written; removed once it has sources.
