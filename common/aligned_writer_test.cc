#include "common/aligned_writer.h"
