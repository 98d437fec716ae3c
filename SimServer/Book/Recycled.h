#pragma once
// Packets made again and again on one thread and let go of on another: the
// market's step makes a strategy's or an order's packets by the thousand a
// second, and the server's thread lets go of them once it has sent them.
// Freed there, their memory (the packet, its texts, its map's nodes) goes
// back to the allocator from a thread other than the one that took it, and
// every new packet of the step is taken afresh from the shared heap.
//
// A Recycler keeps the packets let go of instead, whole, as they were, and
// the next Make takes one of them back: it destroys what the packet held and
// makes a new one in its place, on the making thread. The memory of the old
// values is then freed where the new ones are about to be taken, and the
// allocator's cache of that thread serves them. What Make gives is a packet
// as `std::make_shared<T>()` gives it: nothing of the one before stays.
//
// It keeps at most `keep` packets (and as many of their counts' blocks);
// those let go of beyond that are freed at once. Thread-safe.
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace SimServer::Book {

template <class T>
class Recycler {
public:
    explicit Recycler(std::size_t keep) : keep_(keep)
    {
        packets_.reserve(keep);
        blocks_.reserve(keep);
    }
    Recycler(const Recycler&) = delete;
    Recycler& operator=(const Recycler&) = delete;
    // Every packet it made is let go of before it goes.
    ~Recycler()
    {
        for (T* p : packets_)
            delete p;
        for (void* b : blocks_)
            ::operator delete(b, kBlock);
    }

    // A new packet, default-made.
    std::shared_ptr<T> Make()
    {
        T* packet = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (!packets_.empty()) {
                packet = packets_.back();
                packets_.pop_back();
            }
        }
        if (packet) {
            packet->~T();
            try {
                ::new (static_cast<void*>(packet)) T();
            } catch (...) {
                ::operator delete(static_cast<void*>(packet), sizeof(T));
                throw;
            }
        } else {
            packet = new T();
        }
        return std::shared_ptr<T>(packet, Release{this}, Blocks<T>{this});
    }

    // How many packets it keeps for the next ones.
    std::size_t Kept() const
    {
        std::lock_guard lock(mutex_);
        return packets_.size();
    }

private:
    // Room for a shared pointer's counts with its deleter and allocator.
    static constexpr std::size_t kBlock = 64;

    struct Release {
        Recycler* Owner;
        void operator()(T* packet) const { Owner->keep(packet); }
    };

    // The counts' blocks, kept as the packets are.
    template <class U>
    struct Blocks {
        using value_type = U;
        Recycler* Owner;

        explicit Blocks(Recycler* owner) : Owner(owner) {}
        template <class V>
        Blocks(const Blocks<V>& other) : Owner(other.Owner)
        {}

        static constexpr bool Fits(std::size_t n)
        {
            return n == 1 && sizeof(U) <= kBlock && alignof(U) <= alignof(std::max_align_t);
        }
        U* allocate(std::size_t n)
        {
            if (!Fits(n))
                return static_cast<U*>(::operator new(n * sizeof(U)));
            return static_cast<U*>(Owner->takeBlock());
        }
        void deallocate(U* p, std::size_t n)
        {
            if (!Fits(n))
                ::operator delete(static_cast<void*>(p), n * sizeof(U));
            else
                Owner->keepBlock(p);
        }
        template <class V>
        bool operator==(const Blocks<V>& other) const
        {
            return Owner == other.Owner;
        }
    };

    void keep(T* packet)
    {
        {
            std::lock_guard lock(mutex_);
            if (packets_.size() < keep_) {
                packets_.push_back(packet);
                return;
            }
        }
        delete packet;
    }
    void* takeBlock()
    {
        {
            std::lock_guard lock(mutex_);
            if (!blocks_.empty()) {
                void* b = blocks_.back();
                blocks_.pop_back();
                return b;
            }
        }
        return ::operator new(kBlock);
    }
    void keepBlock(void* block)
    {
        {
            std::lock_guard lock(mutex_);
            if (blocks_.size() < keep_) {
                blocks_.push_back(block);
                return;
            }
        }
        ::operator delete(block, kBlock);
    }

    const std::size_t keep_;
    mutable std::mutex mutex_;
    std::vector<T*> packets_;
    std::vector<void*> blocks_;
};

// The packets of type T made on the server's threads: its one recycler,
// which lives as long as the program (a packet may be let go of at its very
// end).
template <class T>
std::shared_ptr<T> MakeRecycled()
{
    static Recycler<T>* const recycler = new Recycler<T>(4096);
    return recycler->Make();
}

}  // namespace SimServer::Book
