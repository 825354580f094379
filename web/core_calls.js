// The page's calls into the module compiled from the core, built into the
// module's own script (emcc --post-js): the one place that knows how bytes and
// texts cross into the module's memory and back. Each call takes and gives
// plain values; the core's replies are JSON texts, as page_contract.json
// describes them. A call that finds no room in the module's memory throws an
// Error whose message is `outOfMemory`, the core's line for it.
Module['pageCalls'] = (outOfMemory) => {
  const fds = Module;

  // Room for `size` bytes in the module's memory; throws when there is none,
  // rather than writing through a null pointer.
  function allocate(size) {
    const pointer = fds._malloc(Math.max(size, 1));
    if (!pointer) throw new Error(outOfMemory);
    return pointer;
  }

  // Calls `call` with each array copied into the module's memory, as pointer
  // and length pairs.
  function withBytes(arrays, call) {
    const pointers = [];
    try {
      for (const array of arrays) {
        const pointer = allocate(array.length);
        pointers.push(pointer);
        fds.HEAPU8.set(array, pointer);
      }
      return call(...pointers.flatMap((pointer, i) => [pointer, arrays[i].length]));
    } finally {
      pointers.forEach((pointer) => fds._free(pointer));
    }
  }

  const text = (string) => new TextEncoder().encode(`${string}\0`);

  return {
    // The names the core's messages give the user's files.
    setNames(image, list, copy) {
      withBytes([image, list, copy].map(text), (imageName, imageSize, listName, listSize, copyName) =>
        fds._fds_set_names(imageName, listName, copyName));
    },

    // Why a typed size is no size, as a list's size field is judged, or ''.
    sizeFault(typed) {
      return withBytes([text(typed)], (pointer) => fds.UTF8ToString(fds._fds_size_fault(pointer)));
    },

    // Copies the image into the module once, for every call that follows.
    holdImage(image) {
      if (!fds._fds_hold_image(image.length)) throw new Error(outOfMemory);
      fds.HEAPU8.set(image, fds._fds_held_image());
    },

    // The report of the held image with `list` as JSON text: every side, or
    // side `onlySide` alone; the list's findings when `findings`.
    report(list, findings, onlySide) {
      return withBytes([list], (pointer, size) =>
        fds.UTF8ToString(fds._fds_report(pointer, size, findings ? 1 : 0, onlySide)));
    },

    // The run on the held image and `list`: its status, the milliseconds the
    // module's call took, its console text, and the copy's bytes only when
    // `withCopy`.
    expand(list, header, withCopy) {
      const started = performance.now();
      const status = withBytes([list], (pointer, size) =>
        fds._fds_expand(pointer, size, header ? 1 : 0));
      const milliseconds = performance.now() - started;
      const console = fds.UTF8ToString(fds._fds_console());
      const copy = withCopy ?
        fds.HEAPU8.slice(fds._fds_copy(), fds._fds_copy() + fds._fds_copy_size()) :
        new Uint8Array();
      return { status, milliseconds, console, copy };
    },

    // The list's bytes made from lines "SIDE INDEX SIZE", as they are: a side
    // digit above 7F is no text.
    makeList(lines) {
      const size = fds.lengthBytesUTF8(lines) + 1;
      const pointer = allocate(size);
      try {
        fds.stringToUTF8(lines, pointer, size);
        const list = fds._fds_make_list(pointer);
        return fds.HEAPU8.slice(list, list + fds._fds_list_size());
      } finally {
        fds._free(pointer);
      }
    },

    // New contents for counted file `index` of side `side`, from a file named
    // `name`.
    replaceFile(side, index, name, data) {
      withBytes([text(name), data], (namePointer, nameSize, dataPointer, dataSize) =>
        fds._fds_replace_file(side, index, namePointer, dataPointer, dataSize));
    },

    // Forgets every picked file.
    clearFiles() {
      fds._fds_clear_files();
    },

    // What the last run's copy is released with: the reply as JSON text, and
    // the BPS patch, the IPS patch and the .qd as bytes (empty where the
    // reply says why not). The module keeps no copy of them.
    release() {
      try {
        const reply = fds.UTF8ToString(fds._fds_release());
        const file = (which) => fds.HEAPU8.slice(fds._fds_release_file(which),
          fds._fds_release_file(which) + fds._fds_release_size(which));
        return { reply, bps: file(0), ips: file(1), qd: file(2) };
      } finally {
        fds._fds_forget_made();
      }
    },

    // Whether a file named `name` whose first bytes are `front`, loaded where
    // a list is, is a patch to apply.
    takesAsPatch(name, front) {
      return withBytes([text(name), front], (namePointer, nameSize, frontPointer, frontSize) =>
        fds._fds_takes_as_patch(namePointer, frontPointer, frontSize)) === 1;
    },

    // The files fdsinfo --extract writes of the held image: the reply as
    // JSON text, and their bytes one after the other.
    extract() {
      try {
        const reply = fds.UTF8ToString(fds._fds_extract());
        const bytes = fds.HEAPU8.slice(fds._fds_extracted(),
          fds._fds_extracted() + fds._fds_extracted_size());
        return { reply, bytes };
      } finally {
        fds._fds_forget_made();
      }
    },

    // A folder of the image's files named `name`, its `entries` ({path,
    // data}, paths from the folder's top) in place of any picked file; from a
    // .zip when `unpacked`. Returns the folder's name in the core's messages.
    takeFolder(entries, name, unpacked) {
      const paths = entries.map((entry) =>
        `${entry.data.length} ${entry.path.replace(/[\r\n]/g, '_')}`).join('\n');
      const data = new Uint8Array(entries.reduce((sum, entry) => sum + entry.data.length, 0));
      let at = 0;
      for (const entry of entries) {
        data.set(entry.data, at);
        at += entry.data.length;
      }
      return withBytes([text(paths), data, text(name)],
        (pathsPointer, pathsSize, dataPointer, dataSize, namePointer) => fds.UTF8ToString(
          fds._fds_take_folder(pathsPointer, dataPointer, dataSize, namePointer, unpacked ? 1 : 0)));
    },

    // The page's edits of side `side`'s files, its folder named `folder` in
    // the core's messages: each gives "" or why the edit is refused.
    addFile(side, fields, data, folder) {
      return withBytes([fields.id, fields.name, fields.kind, fields.load].map(text)
        .concat([data, text(folder)]),
      (id, idSize, name, nameSize, kind, kindSize, load, loadSize, dataPointer, dataSize, folderName) =>
        fds.UTF8ToString(fds._fds_add_file(side, id, name, kind, load, dataPointer, dataSize, folderName)));
    },
    removeFile(side, place, folder) {
      return withBytes([text(folder)], (folderName) =>
        fds.UTF8ToString(fds._fds_remove_file(side, place, folderName)));
    },
    moveFile(side, place, by, folder) {
      return withBytes([text(folder)], (folderName) =>
        fds.UTF8ToString(fds._fds_move_file(side, place, by, folderName)));
    },
    // Side `side`'s files as its manifest, edited, lists them, as JSON text.
    sideLines(side, folder) {
      return withBytes([text(folder)], (folderName) =>
        fds.UTF8ToString(fds._fds_side_lines(side, folderName)));
    },

    // What expander --files would do with the folder taken, as JSON text.
    folderCheck() {
      return fds.UTF8ToString(fds._fds_folder_check());
    },

    // The patch named `patchName` applied to the held image, its result named
    // `madeName`: the reply as JSON text, and the image it made.
    apply(patch, patchName, madeName) {
      try {
        const reply = withBytes([patch, text(patchName), text(madeName)],
          (patchPointer, patchSize, namePointer, nameSize, madePointer) =>
            fds.UTF8ToString(fds._fds_apply(patchPointer, patchSize, namePointer, madePointer)));
        const image = fds.HEAPU8.slice(fds._fds_applied(), fds._fds_applied() + fds._fds_applied_size());
        return { reply, image };
      } finally {
        fds._fds_forget_made();
      }
    },
  };
};
