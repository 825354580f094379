// The page's behaviour. It knows nothing of the image format, the list or the
// rewrite: the module compiled from the project's core reads the image,
// writes and reads lists, and runs the expander; these scripts show what it
// says and hand over what it writes. Every number and sentence of the core
// comes in its replies, whose every field page_contract.json describes: the
// scripts read those fields and no others.
//
// This one starts the page: once the module is ready, every control listens.
import { sideLength, startCore } from './core.js';
import { listenToFolder } from './files.js';
import { listenToFigures } from './release.js';
import { listenToFiles } from './loading.js';
import { $, body } from './markup.js';
import { listenToOverview, listenToPictures } from './picture.js';
import { goToSide, listenToTable } from './table.js';
import { listenToRun, refresh } from './verdict.js';

await startCore();
$('side-length').textContent = String(sideLength);
listenToOverview(goToSide);
listenToPictures();
listenToTable(refresh);
listenToRun();
listenToFiles();
listenToFolder(refresh);
listenToFigures();
body.dataset.state = 'ready';
