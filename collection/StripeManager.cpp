/*
 * Keeps one process-wide store pointer, set and read atomically; replacing it deletes nothing.
 */
#include "collection/StripeManager.h"

#include <atomic>

namespace
{

std::atomic<StripeManager*> s_instance{nullptr};

} // namespace

void StripeManager::setInstance(StripeManager* manager)
{
    s_instance = manager;
}

StripeManager* StripeManager::getInstance()
{
    return s_instance;
}
