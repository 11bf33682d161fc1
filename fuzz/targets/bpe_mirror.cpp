// The BP-e mirror XML (TKaBPE::LerXmlTexto), as a mirror kept on disk or sent back by the
// BP-e service is read into the document model.
// Must never: crash, hang, or read past the text it was given.
// Checked: by the sanitizers; the model has no cheap invariant to check beside them.
#include "../support/FuzzTarget.h"
#include "bpe/KaBPe.h"
#include "platform/core/Exception.h"

VELUMAR_FUZZ_TARGET(bpe_mirror) {
    TKaBPE bpe;
    try {
        bpe.LerXmlTexto(velumar::fuzz::AsText(data, size));
    } catch (const platform::Exception&) {
        // the reader's own refusal of a broken mirror
    }
    return 0;
}
