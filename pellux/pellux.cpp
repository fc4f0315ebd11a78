// pellux: TOKEN to MAT-file conversion (not written yet).
