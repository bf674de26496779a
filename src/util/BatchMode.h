#pragma once

// What a batch does with each item: rename it in place, move it to the output folder, or copy it there.
enum TBatchMode { bmRename = 0, bmMove = 1, bmCopy = 2 };
