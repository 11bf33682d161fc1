// The signer's readers of outside texts: the EAD line at the end of a fiscal file (LeEAD,
// RemoveEAD, VerificarEAD), a developer's public key as an eECFc XML text and as an OpenSSH
// text. The first byte chooses the reader, the rest is the text.
// Must never: crash, hang, cut off more than the EAD it reports, or accept an EAD under a key
// that never signed anything.
// Checked: RemoveEAD keeps the input up to its EAD line; no verification succeeds.
#include <memory>
#include <sstream>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include "../support/FuzzTarget.h"
#include "fiscal/KaBlocoX.EAD.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"

namespace {

// A public key made when the target starts: nothing was signed with its private half.
const std::string& ChavePublica() {
    static const std::string pem = [] {
        std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> k(EVP_RSA_gen(1024), EVP_PKEY_free);
        std::unique_ptr<BIO, int (*)(BIO*)> b(BIO_new(BIO_s_mem()), BIO_free);
        PEM_write_bio_PUBKEY(b.get(), k.get());
        char* p = nullptr;
        const long n = BIO_get_mem_data(b.get(), &p);
        return std::string(p, size_t(n));
    }();
    return pem;
}

}  // namespace

VELUMAR_FUZZ_TARGET(ead_texts) {
    if (size == 0) return 0;
    const std::string texto(velumar::fuzz::AsText(data + 1, size - 1));
    TKaEAD ead;
    ead.OnGetChavePublica = [&](std::string& k) { k = ChavePublica(); };
    try {
        switch (data[0] % 4) {
        case 0: {
            std::string resto = texto;
            const std::string cortado = ead.RemoveEAD(resto);
            FUZZ_CHECK(cortado.empty() ? resto == texto
                                       : texto.compare(0, resto.size(), resto) == 0 &&
                                             platform::UpperCase(platform::Trim(texto.substr(resto.size())))
                                                     .rfind("EAD", 0) == 0,
                       "RemoveEAD cut other bytes than its EAD");
            std::istringstream s(texto);
            FUZZ_CHECK(ead.LeEAD(s).size() == cortado.size(), "LeEAD and RemoveEAD disagree");
            break;
        }
        case 1: {
            const bool ok = ead.VerificarEAD(texto);
            FUZZ_CHECK(!ok, "an EAD verified under a key that signed nothing");
            break;
        }
        case 2: {
            ead.OnGetChavePublica = [&](std::string& k) { k = "<modulo>" + texto; };
            std::string m, e;
            ead.CalcularModuloeExpoente(m, e);
            break;
        }
        case 3:
            ead.ConverterChavePublicaDeOpenSSH(texto);
            break;
        }
    } catch (const platform::Exception&) {
    }
    return 0;
}
