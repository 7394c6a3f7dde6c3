// search/search_thread.cpp: the pool's array pointer and length; the thread pool sets them.
#include "search/search_thread.h"

SearchThread* search_threads = nullptr;
int thread_count = 0;
