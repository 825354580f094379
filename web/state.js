// The page's state: the image, the list and what the page made of them.
// The loading of files (loading.js) changes it as a whole; the table, the
// run and the release change their own parts of it.
export const state = {
  image: null,          // Uint8Array
  name: 'image',        // the image's name without its extension
  fileName: 'image.fds',  // and with it
  list: new Uint8Array(),
  listFromFile: false,  // the list is one the user loaded, not made from the table
  report: null,
  typed: new Set(),     // the size boxes typed in since the image was loaded
  faults: new Map(),    // the typed sizes that are no number, by "side index"
  rows: new Map(),      // each row's cells, by "side index"
  boxes: [],            // every size box, in table order
  picked: new Map(),    // the contents picked for a file, by "side index"
  pickFor: null,        // the row whose Replace… control was pressed last
  built: 0,             // the sides whose contents are made, from the first
  generation: 0,        // counts the images shown, for the making of the rest
  urls: [],             // the copy's downloads
  appliedUrl: null,     // the patched image's download
  releases: 0,          // counts the copies released, for their hashes made later
  extracted: null,      // the image's files as fdsinfo --extract writes them, once made
  zip: null,            // those files as a .zip
  folder: null,         // the name of the folder of the image's files taken, or null
  fates: new Map(),     // what the run does with each of its files, by "side index"
  folderRefused: false, // whether the expander refuses something in it
};
