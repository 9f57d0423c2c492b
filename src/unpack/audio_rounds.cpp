/*
 * Builds, on first use, one table of the round forms this processor can run, which the functions
 * below list, read and switch.
 */
#include "unpack/audio_rounds.h"

namespace unpack {
namespace {

struct Forms {
    AudioRoundsForm list[3];
    int count = 0;
    const AudioRoundsForm* chosen;
    Forms()
    {
        list[count++] = {"bytewise", nullptr};
        if (const AudioRounds sse2 = sse2AudioRounds())
            list[count++] = {"sse2", sse2};
        if (const AudioRounds avx2 = avx2AudioRounds())
            list[count++] = {"avx2", avx2};
        // The last form added wins; "bytewise" remains when both probes return null.
        chosen = &list[count - 1];
    }
};

Forms& forms()
{
    static Forms all;
    return all;
}

}  // namespace

int audioRoundsForms(const AudioRoundsForm** list)
{
    *list = forms().list;
    return forms().count;
}

const AudioRoundsForm& chosenAudioRounds() { return *forms().chosen; }

// Matches by function pointer, not name; an unlisted form leaves the choice unchanged.
void chooseAudioRounds(const AudioRoundsForm& form)
{
    Forms& all = forms();
    for (int i = 0; i < all.count; ++i)
        if (all.list[i].run == form.run)
            all.chosen = &all.list[i];
}

}  // namespace unpack
