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
import { listenToFiles } from './loading.js';
import { $, body } from './markup.js';
import { listenToOverview } from './picture.js';
import { goToSide, listenToTable } from './table.js';
import { listenToRun, refresh } from './verdict.js';

await startCore();
$('side-length').textContent = String(sideLength);
listenToOverview(goToSide);
listenToTable(refresh);
listenToRun();
listenToFiles();
listenToFolder(refresh);
body.dataset.state = 'ready';
